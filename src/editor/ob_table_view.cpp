#include "editor/ob_table_view.h"

#include "editor/editor_column_model.h"
#include "editor/editor_columns.h"
#include "editor/editor_host.h"
#include "editor/editor_item_commands.h"
#include "editor/editor_row_content.h"
#include "editor/separator_cell.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QtMath>

namespace vorozo {

OBTableView::OBTableView(EditorColumn &column, EditorColumns &chain, EditorItemCommands &commands, QWidget *parent)
    : QTableView(parent), m_column(column), m_chain(chain), m_commands(commands),
      m_model(new EditorColumnModel(column, chain, this))
{
    setObjectName(QStringLiteral("TableView%1").arg(column.getIndex()));
    setModel(m_model);
    setItemDelegate(new SeparatorCell(this));
    setFont(menuFont());
    setShowGrid(false);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setIconSize(QSize(kRowIconSize, kRowIconSize));
    setContextMenuPolicy(Qt::DefaultContextMenu);

    horizontalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(kRowIconSize);
    horizontalHeader()->setSectionResizeMode(EditorColumnModel::IconColumn, QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(EditorColumnModel::TextColumn, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(EditorColumnModel::SubColumn, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(EditorColumnModel::IconColumn, kIconColumnWidth);
    horizontalHeader()->resizeSection(EditorColumnModel::SubColumn, kSubColumnWidth);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(qCeil(kEmptyColumnRowHeight));

    connect(m_model, &EditorColumnModel::rowsReplaced, this, [this] {
        applyRowHeights();
        mirrorSelection();
    });
    connect(&m_column, &EditorColumn::reloadData, this, [this] {
        applyRowHeights();
        viewport()->update();
    });
    connect(&m_column, &EditorColumn::selectionChanged, this, &OBTableView::mirrorSelection);
    connect(&m_column, &EditorColumn::scrollRowToVisible, this,
            [this](int row) { scrollTo(m_model->index(row, EditorColumnModel::TextColumn)); });
}

bool OBTableView::popoverIsShown() const
{
    return m_chain.host().popoverIsShown();
}

void OBTableView::applyRowHeights()
{
    QHeaderView *rows = verticalHeader();
    for (int row = 0, count = m_model->rowCount(); row < count; ++row)
        rows->resizeSection(row, qCeil(m_chain.heightOfRow(m_column, row)));
}

void OBTableView::mirrorSelection()
{
    m_mirroring = true;
    const int row = m_column.selectedRow();
    if (row < 0) {
        selectionModel()->clearSelection();
    } else {
        const QModelIndex index = m_model->index(row, EditorColumnModel::TextColumn);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_mirroring = false;
}

QItemSelectionModel::SelectionFlags OBTableView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    if (m_mirroring)
        return QTableView::selectionCommand(index, event);
    const QEvent::Type type = event ? event->type() : QEvent::None;
    // The selection is the column's: a proposal goes to it, and the view
    // then mirrors whatever the column decided.
    if (type == QEvent::MouseButtonRelease || !(index.isValid() || type == QEvent::MouseButtonPress))
        return QItemSelectionModel::NoUpdate;
    // The right button opens the context menu, which selects the row under
    // it or not as the user chose; its press alone changes nothing.
    if (type == QEvent::MouseButtonPress && static_cast<const QMouseEvent *>(event)->button() == Qt::RightButton)
        return QItemSelectionModel::NoUpdate;
    const int row = index.isValid() ? index.row() : -1;
    if (type == QEvent::MouseMove && row == m_column.selectedRow())
        return QItemSelectionModel::NoUpdate;
    m_chain.proposeSelection(m_column, row);
    return QItemSelectionModel::NoUpdate;
}

bool OBTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger == QAbstractItemView::AllEditTriggers && m_clickedSelectedRow >= 0) {
        // A click on the selected row opens its title field only after the
        // double-click time (the click may become a double click, which
        // opens the item editor). By then the user may have clicked another
        // row or column and be typing there: the field opens only on the row
        // clicked, still selected, in a column that still has the keyboard.
        const int clickedRow = std::exchange(m_clickedSelectedRow, -1);
        if (index.row() != clickedRow || m_column.selectedRow() != clickedRow || !hasFocus())
            return false;
    }
    if (trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger)) {
        if (index.column() != EditorColumnModel::TextColumn || popoverIsShown()
            || !m_chain.mayEditTitle(m_column, index.row()))
            return false;
    }
    if (trigger == QAbstractItemView::SelectedClicked)
        m_clickedSelectedRow = index.row();
    return QTableView::edit(index, trigger, event);
}

void OBTableView::keyPressEvent(QKeyEvent *event)
{
    if (m_commands.keyDown(m_column, event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool OBTableView::viewportEvent(QEvent *event)
{
    // While the item popover is open the rows take no clicks at all.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        if (popoverIsShown()) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void OBTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        m_chain.host().openPopover(m_column, index.row());
}

void OBTableView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    const int row = rowAt(event->pos().y());
    const EditorMenu described = menuForEvent(m_chain, m_column, row);
    if (described.entries.isEmpty())
        return;
    QMenu *menu = buildMenu(described, this, [this](const Record &record) { m_commands.menuSel(m_column, record); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

namespace {

// An open menu takes every key for itself and runs no shortcut, not even
// the ones it shows beside its entries. This filter, on the menu and each
// of its submenus, runs the entry whose shown shortcut was pressed.
class ShownShortcutsRun : public QObject {
public:
    explicit ShownShortcutsRun(QMenu *top) : QObject(top), m_top(top) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        QAction *hit = find(m_top, pressed);
        if (!hit)
            return QObject::eventFilter(watched, event);
        m_top->close();
        hit->trigger();
        return true;
    }

private:
    static QAction *find(const QMenu *menu, const QKeySequence &pressed)
    {
        for (QAction *action : menu->actions()) {
            if (action->menu()) {
                if (QAction *inner = find(action->menu(), pressed))
                    return inner;
            } else if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                return action;
            }
        }
        return nullptr;
    }

    QMenu *m_top;
};

}  // namespace

QMenu *OBTableView::buildMenu(const EditorMenu &described, QWidget *parent,
                              const std::function<void(const Record &)> &run)
{
    auto *menu = new QMenu(described.title, parent);
    menu->setObjectName(described.title);
    const std::function<void(QMenu *, const QList<EditorMenuEntry> &)> fill =
        [&](QMenu *into, const QList<EditorMenuEntry> &entries) {
            for (const EditorMenuEntry &e : entries) {
                if (e.separator) {
                    into->addSeparator();
                    continue;
                }
                if (!e.submenu.isEmpty()) {
                    QMenu *sub = into->addMenu(e.icon, e.title);
                    fill(sub, e.submenu);
                    sub->menuAction()->setEnabled(e.enabled);
                    continue;
                }
                QAction *action = into->addAction(e.icon, e.title);
                action->setShortcut(e.shortcut);
                action->setShortcutVisibleInContextMenu(true);
                action->setEnabled(e.enabled && e.record.has_value());
                if (e.record && e.enabled) {
                    const Record record = *e.record;
                    QObject::connect(action, &QAction::triggered, menu, [run, record] { run(record); });
                }
            }
        };
    fill(menu, described.entries);
    auto *shortcuts = new ShownShortcutsRun(menu);
    menu->installEventFilter(shortcuts);
    for (QMenu *sub : menu->findChildren<QMenu *>())
        sub->installEventFilter(shortcuts);
    return menu;
}

void OBTableView::commitOpenEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The delegate's title editor is a line edit on the viewport.
    for (auto *editor : viewport()->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible())
            continue;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

}  // namespace vorozo
