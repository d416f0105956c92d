#include "editor/editor_columns.h"

#include "editor/editor_host.h"
#include "editor/editor_row_content.h"
#include "editor/menu_file_watcher.h"
#include "library/menu_merge.h"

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
    m_watcher = std::make_unique<MenuFileWatcher>([this] { return followDisk(); });
}

EditorColumns::~EditorColumns() = default;

bool EditorColumns::isOn(SettingSwitch bit) const
{
    return (m_host.settingsWord() & bit) != 0;
}

void EditorColumns::setMenuFile(const QString &bundleId, bool front)
{
    m_host.showEditorView();
    if (front)
        m_host.bringToFront();

    MenuFileVersion version;
    std::optional<Record> root = loadForEditing(bundleId, &version);
    m_shown = ShownMenuFile{bundleId, version, root};
    m_watcher->watch(m_store.dataFolderPath(), m_store.menuFilePath(bundleId));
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

    showRoot(root);

    const QList<SelectorMenuItem> entries = m_host.selectorEntries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (!entries[i].separator && entries[i].record.bundleId() == bundleId) {
            m_host.selectSelectorEntry(int(i));
            m_host.setRepresentedFile(m_store.menuFilePath(bundleId));
            return;
        }
    }
}

std::optional<Record> EditorColumns::loadForEditing(const QString &bundleId, MenuFileVersion *version)
{
    std::optional<Record> root = m_store.loadMenuFile(bundleId, version);
    // Old files may hold only their items: the file's name is their id, so
    // that edits are saved back to the file they came from.
    if (root && root->bundleId().isEmpty())
        root->set(kKeyBundleId, bundleId);
    return root;
}

void EditorColumns::showRoot(const std::optional<Record> &root)
{
    for (int i = 0; i < kColumnCount; ++i)
        column(i).deselectAll();
    column(0).setTableDic(root);
    column(1).setTableDic(std::nullopt);
    column(2).setTableDic(std::nullopt);
    reloadColumns();
}

std::optional<Record> EditorColumns::saveShownMenuFile(const Record &root)
{
    const auto notSaved = [this](const QString &why) -> std::optional<Record> {
        m_host.footer(kFooterNotSaved.arg(why), kFooterNotSavedSeconds);
        return std::nullopt;
    };
    MenuFileVersion written;
    switch (m_store.saveMenuFileIfUnchanged(root, m_shown.version, &written)) {
    case MenuFileStore::SaveOutcome::Saved:
        m_shown.version = written;
        m_shown.onDisk = root;
        return root;
    case MenuFileStore::SaveOutcome::Failed:
        return notSaved(m_store.lastError());
    case MenuFileStore::SaveOutcome::ChangedOnDisk:
        break;
    }

    // Another program wrote the file since it was shown: the edit (from what
    // was shown to root) is applied onto what the file holds now, with the
    // read, the merge and the save as one step.
    const MenuFolderLock lock = m_store.lockForWriting();
    if (!lock.held())
        return notSaved(lock.error());
    MenuFileVersion fresh;
    std::optional<Record> onDisk = loadForEditing(m_shown.name, &fresh);
    std::optional<Record> merged;
    if (onDisk && m_shown.onDisk)
        merged = mergeMenuChanges(*m_shown.onDisk, root, *onDisk);
    else if (!onDisk && !QFileInfo::exists(m_store.menuFilePath(m_shown.name)))
        merged = root;  // the file was removed: the edit makes it anew
    // The columns then show the file as it is: a folder shown to the right
    // may hold what the other program added to it.
    m_reshowDue = true;
    m_watcher->followSoon();
    if (!merged) {
        if (onDisk)
            m_host.footer(kFooterChangedOnDisk, kFooterChangedOnDiskSeconds);
        else
            m_host.footer(kFooterUnreadableFile.arg(m_store.lastError()), kFooterUnreadableSeconds);
        return std::nullopt;
    }
    if (m_store.saveMenuFileIfUnchanged(*merged, fresh, &written) != MenuFileStore::SaveOutcome::Saved)
        return notSaved(m_store.lastError());
    m_shown.version = written;
    m_shown.onDisk = merged;
    return merged;
}

bool EditorColumns::followDisk()
{
    if (m_shown.name.isEmpty())
        return true;
    if (m_host.popoverIsShown() || m_host.isEditingTitle())
        return false;
    const MenuFileVersion now = m_store.versionOnDisk(m_shown.name);
    if (now == m_shown.version && !m_reshowDue)
        return true;
    m_reshowDue = false;
    MenuFileVersion version;
    std::optional<Record> root = loadForEditing(m_shown.name, &version);
    if (!root) {
        // Removed: what is shown stays, and an edit writes it anew. Unreadable:
        // it stays too, and no edit replaces the file (saveShownMenuFile).
        m_shown.version = now;
        return true;
    }
    m_shown.version = version;
    m_shown.onDisk = root;
    ColumnPath path{};
    for (int i = 0; i < kColumnCount; ++i)
        path[std::size_t(i)] = column(i).selectedRow();
    showRoot(root);
    for (int i = 0; i < kColumnCount && path[std::size_t(i)] >= 0; ++i)
        column(i).selectRow(path[std::size_t(i)]);
    reloadColumns();
    return true;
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
