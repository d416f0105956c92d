/*
 * Builds the editor from the parts the main window hands over and acts as the host that the
 * columns call back. The constructor creates the columns over the store with this object as host,
 * the clipboard and the undo stack. It then creates the commands over the columns, the view over
 * both, and the popover editor. The view is handed to the window, and the popover is created with
 * the window as its parent. Most host calls pass through to the window or to a callback in the
 * parts; callbacks that are missing give a neutral answer. The popover's signals switch to the
 * editor pane and lock the toolbar while it is open.
 */
#include "app/editor_window.h"

#include "app/data_folder.h"
#include "app/log_lines.h"
#include "app/main_window.h"
#include "core/settings.h"
#include "editor/application_selector.h"
#include "editor/editor_view.h"
#include "editor/ob_table_view.h"
#include "editor/row_height_measurer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace vorozo {

Q_LOGGING_CATEGORY(lcEditor, "vorozo.editor")

EditorWindow::EditorWindow(EditorWindowParts parts) : m_parts(std::move(parts)), m_clipboard(m_parts.pasteboard)
{
    m_columns = std::make_unique<EditorColumns>(*m_parts.store, *this, m_clipboard, m_undo,
                                                std::make_shared<RowHeightMeasurer>());
    m_commands = std::make_unique<EditorItemCommands>(*m_columns);
    m_view = new EditorView(*m_columns, *m_commands);
    m_parts.window->setEditorView(m_view);

    m_popover = new PopoverEditor(m_parts.popover, m_parts.window);
    // Locking the toolbar while the item editor is open keeps the pane from being switched away
    // from the editor.
    connect(m_popover, &PopoverEditor::popoverWillOpen, this, [this] {
        showEditorView();
        lockToolbar(true);
    });
    connect(m_popover, &PopoverEditor::popoverDidClose, this, [this] { lockToolbar(false); });
    connect(m_popover, &PopoverEditor::popoverMessage, this,
            [this](const QString &text) { footer(text, kFooterNoRenameSeconds); });
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::lockToolbar(bool locked)
{
    // While an item is being edited the window keeps showing the editor.
    m_parts.window->editorAction->setEnabled(!locked);
    m_parts.window->settingsAction->setEnabled(!locked);
    m_parts.window->selector->setEnabled(!locked);
}

void EditorWindow::showMenuFile(const QString &bundleId, const std::vector<int> &path, bool orderFront)
{
    qCInfo(lcEditor).noquote() << logline::editorShows(bundleId);
    m_columns->setMenuFile(bundleId, orderFront);
    if (path.empty())
        return;
    // At most three levels are taken, and unused levels stay -1. For example, {2,0} becomes
    // {2,0,-1}. The reload lets the deeper columns follow the selection.
    ColumnPath rows{-1, -1, -1};
    for (std::size_t i = 0; i < path.size() && i < rows.size(); ++i)
        rows[i] = path[i];
    m_columns->column(0).selectPath(rows);
    m_columns->reloadColumns();
}

void EditorWindow::pointEditorAt(const QString &bundleId, bool orderFront)
{
    m_columns->setMenuFile(bundleId, orderFront);
}

void EditorWindow::selectTopRow(int row)
{
    // The reload lets the dependent columns follow the new row.
    m_columns->column(0).selectRow(row);
    m_columns->reloadColumns();
}

void EditorWindow::saveOpenEdits()
{
    // Title edits open in the columns are committed first, then the item editor saves. A failure
    // there is only logged.
    for (int i = 0; i < EditorColumns::kColumnCount; ++i)
        m_view->tableView(i)->commitOpenEdit();
    if (!m_popover->saveBeforeQuit())
        qCWarning(lcEditor) << "the item editor's texts could not be saved before quitting";
}

bool EditorWindow::isPopoverEditing() const
{
    return m_popover->popoverIsEditing();
}

bool EditorWindow::popoverIsShown() const
{
    return m_popover->popoverIsShown();
}

bool EditorWindow::isEditingTitle() const
{
    for (int i = 0; i < EditorColumns::kColumnCount; ++i)
        if (m_view->tableView(i)->isEditingTitle())
            return true;
    return false;
}

bool EditorWindow::popupShowing() const
{
    // Without a callback, the popup counts as not showing.
    return m_parts.popupShowing && m_parts.popupShowing();
}

void EditorWindow::openPopover(EditorColumn &column, int row)
{
    showEditorView();
    OBTableView *table = m_view->tableView(column.getIndex());
    // Laid out first, so that the row's place on the screen is known.
    m_columns->reloadColumns();
    table->scrollTo(table->model()->index(row, 0));
    // The anchor is the row's cell in view column 2, mapped to screen coordinates from the
    // viewport.
    const QRect cell = table->visualRect(table->model()->index(row, 2));
    PopoverTarget target;
    target.anchorGlobal = QRect(table->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    EditorColumn *edited = &column;
    // Both closures hold the column and row, not a copy of the record, so they act on whatever
    // sits at that row when they are called. store returns false when the row is outside the
    // current array. On success it writes the array into the column and its owner, then reloads
    // the chain.
    target.record = [edited, row] { return edited->objectAtIndex(row); };
    target.store = [edited, row](const Record &record) {
        std::optional<QList<Record>> array = edited->getTableDicArray();
        if (!array || row < 0 || row >= array->size())
            return false;
        (*array)[row] = record;
        edited->setTableDicArray(*array);
        edited->overwriteOwnerDicArray(*array);
        edited->chain().reloadColumns();
        return true;
    };
    if (m_popover->openPopover(std::move(target)))
        qCInfo(lcEditor).noquote() << logline::itemEditorOpened(row, column.getIndex());
}

QList<SelectorMenuItem> EditorWindow::selectorEntries() const
{
    return m_parts.window->selector->menuEntries();
}

void EditorWindow::selectSelectorEntry(int index)
{
    const QList<SelectorMenuItem> entries = selectorEntries();
    // An index out of range is ignored. The entry is selected by its bundle id.
    if (index >= 0 && index < entries.size())
        m_parts.window->selector->selectItemWithBundleId(entries[index].record.bundleId());
}

void EditorWindow::rebuildSelectorMenu()
{
    if (m_parts.rebuildSelector)
        m_parts.rebuildSelector();
}

void EditorWindow::showEditorView()
{
    m_parts.window->showPane(MainWindow::EditorView);
}

void EditorWindow::bringToFront()
{
    m_parts.window->applicationShouldHandleReopen();
    if (m_parts.activateVorozo)
        m_parts.activateVorozo();
}

void EditorWindow::setRepresentedFile(const QString &path)
{
    // The title names the file shown, as a document window's does.
    m_parts.window->setWindowFilePath(path);
    // For example, the path /x/common.plist gives the title "common.plist — Vorozo".
    m_parts.window->setWindowTitle(QStringLiteral("%1 — Vorozo").arg(QFileInfo(path).fileName()));
}

void EditorWindow::footer(const QString &text, double seconds)
{
    m_parts.window->showFooter(text, seconds);
}

void EditorWindow::beep()
{
    QApplication::beep();
}

void EditorWindow::askDeleteConfirmation(std::function<void(bool)> answer)
{
    // The box deletes itself when it closes. open() returns at once, so answer is called later,
    // with true only when the destructive button was clicked.
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("サブメニューを含む項目を削除します"),
                                QMessageBox::NoButton, m_parts.window);
    box->setInformativeText(QStringLiteral("削除してよろしいですか？"));
    QPushButton *remove = box->addButton(QStringLiteral("削除"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(remove);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this,
            [box, remove, answer = std::move(answer)] { answer(box->clickedButton() == remove); });
    box->open();
}

bool EditorWindow::dataFolderExists() const
{
    return m_parts.dataFolder->exists();
}

std::uint64_t EditorWindow::settingsWord() const
{
    return m_parts.settings->settings;
}

Record EditorWindow::frontAppRootRecord() const
{
    // Without a callback, the result is an empty Record.
    return m_parts.frontAppRoot ? m_parts.frontAppRoot() : Record();
}

}  // namespace vorozo
