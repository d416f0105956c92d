#include "editor/editor_columns.h"

#include "editor/editor_host.h"
#include "editor/editor_row_content.h"
#include "library/menu_file_store.h"

#include <QFileInfo>

namespace vorozo {

EditorColumns::EditorColumns(MenuFileStore &store, EditorHost &host, EditorClipboard &clipboard, QUndoStack &undoStack,
                             std::shared_ptr<const TextMeasurer> measurer)
    : m_store(store), m_host(host), m_clipboard(clipboard), m_undoStack(undoStack), m_measurer(std::move(measurer))
{
    for (int i = 0; i < kColumnCount; ++i)
        m_columns[std::size_t(i)] = std::make_unique<EditorColumn>(i, *this);
    for (int i = 0; i < kColumnCount; ++i) {
        column(i).setOwner(i > 0 ? &column(i - 1) : nullptr);
        column(i).setNext(i + 1 < kColumnCount ? &column(i + 1) : nullptr);
    }
}

bool EditorColumns::isOn(SettingSwitch bit) const
{
    return (m_host.settingsWord() & bit) != 0;
}

void EditorColumns::setMenuFile(const QString &bundleId, bool front)
{
    m_host.showEditorView();
    if (front)
        m_host.bringToFront();

    std::optional<Record> root = m_store.loadMenuFile(bundleId);
    // Old files may hold only their items: the file's name is their id, so
    // that edits are saved back to the file they came from.
    if (root && root->bundleId().isEmpty())
        root->set(kKeyBundleId, bundleId);
    if (!root) {
        const QString path = m_store.menuFilePath(bundleId);
        if ((!path.isEmpty() && QFileInfo::exists(path)) || !menuNameProblem(bundleId).isEmpty()) {
            // A file that exists but cannot be read is shown as nothing, so
            // that no edit can replace what it holds; so is a name that names
            // no file in the data folder, which nothing could be saved to.
            m_host.footer(kFooterUnreadableFile.arg(m_store.lastError()), kFooterUnreadableSeconds);
        } else if (bundleId != kCommonName) {
            root = m_host.frontAppRootRecord();
            m_host.footer(kFooterAddItemHint, kFooterAddItemHintSeconds);
            m_host.rebuildSelectorMenu();
        }
    }

    for (int i = 0; i < kColumnCount; ++i)
        column(i).deselectAll();
    column(0).setTableDic(root);
    column(1).setTableDic(std::nullopt);
    column(2).setTableDic(std::nullopt);
    reloadColumns();

    const QList<SelectorMenuItem> entries = m_host.selectorEntries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (!entries[i].separator && entries[i].record.bundleId() == bundleId) {
            m_host.selectSelectorEntry(int(i));
            m_host.setRepresentedFile(m_store.menuFilePath(bundleId));
            return;
        }
    }
}

bool EditorColumns::saveItemsOfMenuFile(const QString &bundleId, const QList<Record> &array)
{
    // A bundle id read from a record is checked by the store like any name.
    if (m_store.menuFilePath(bundleId).isEmpty())
        return false;
    // The file's own root keeps its title and other keys; only its items change.
    Record root = m_store.loadMenuFile(bundleId).value_or(makeRootRecord(bundleId, bundleId));
    root.set(kKeyBundleId, bundleId);
    root.setItems(array);
    return m_store.plistSaveRootDic(root);
}

void EditorColumns::reloadColumns()
{
    for (EditorColumn *c = &column(0); c; c = c->getNext()) {
        if (!c->getNeedReload())
            continue;
        c->setNeedReload(false);
        Q_EMIT c->reloadData();
    }
}

double EditorColumns::heightOfRow(const EditorColumn &column, int row) const
{
    return tableRowHeight(column.rowCount() == 0 ? std::nullopt : column.objectAtIndex(row), *m_measurer);
}

bool EditorColumns::mayEditTitle(const EditorColumn &column, int row) const
{
    const std::optional<Record> record = column.objectAtIndex(row);
    if (!record)
        return false;
    if (record->type() == kTypeScript && record->title().contains(QLatin1Char('$'))) {
        m_host.footer(kFooterNoRenameScriptTitle, kFooterNoRenameSeconds);
        return false;
    }
    return true;
}

bool EditorColumns::commitTitleEdit(EditorColumn &column, int row, const QString &text)
{
    std::optional<QList<Record>> rows = column.getTableDicArray();
    if (!rows || row < 0 || row >= rows->size() || rows->at(row).title() == text)
        return true;
    Record record = rows->at(row);
    record.set(kKeyTitle, text);
    (*rows)[row] = record;
    column.setTableDicArray(rows);
    column.overwriteOwnerDicArray(*rows);
    return true;
}

bool EditorColumns::proposeSelection(EditorColumn &column, int row)
{
    if (m_host.popoverIsShown())
        return false;
    if (column.objectAtIndex(row)) {
        column.selectRow(row);
    } else {
        column.cascadeNextColumns(-1);
        column.deselectAll();
    }
    reloadColumns();
    return true;
}

}  // namespace vorozo
