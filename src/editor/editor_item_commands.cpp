/*
 * Carries out the editor's item commands, reached from keys through keyDown and from the context
 * menu through menuSel. The commands are insert, duplicate, copy, cut, paste, move or duplicate
 * into another menu file, and delete. Inserting goes through insertItem, which puts the record
 * after the selected row and passes the new list both to the column and to overwriteOwnerDicArray.
 * The clipboard holds a row as plist bytes under kMimeEditorRow, and paste falls back to
 * recordsFromMimeData for other content. Deleting may first ask asynchronously for a folder,
 * records an undo step when the setting is on, and clears the columns that listed the deleted
 * item's contents.
 */
#include "editor/editor_item_commands.h"

#include "editor/editor_clipboard.h"
#include "editor/editor_columns.h"
#include "editor/editor_host.h"
#include "editor/editor_key_table.h"
#include "editor/undo_delete_command.h"
#include "library/menu_file_store.h"
#include "library/pasteboard_import.h"
#include "library/plist.h"

#include <QUndoStack>

namespace vorozo {

// Returns whether the key was used. While the popover is shown every key is swallowed, and only
// PassOn leaves the key to the view.
bool EditorItemCommands::keyDown(EditorColumn &column, int key, Qt::KeyboardModifiers modifiers)
{
    if (m_chain.host().popoverIsShown())
        return true;
    switch (editorKeyCommand(key, modifiers)) {
    case EditorKeyCommand::PassOn:
        return false;
    case EditorKeyCommand::Consume:
        break;
    case EditorKeyCommand::DeleteAsk:
        // Asks before deleting a folder only when the delete-alert setting is on.
        deleteItem(column, !m_chain.isOn(settingDeleteAlert));
        break;
    case EditorKeyCommand::DeleteNow:
        deleteItem(column, true);
        break;
    case EditorKeyCommand::InsertSeparator:
        insItem(column, Record(QVariantMap{{kKeyType, qlonglong(kTypeSeparator)}}));
        break;
    case EditorKeyCommand::Duplicate:
        dupItem(column);
        break;
    case EditorKeyCommand::Cut:
        cutItem(column);
        break;
    case EditorKeyCommand::Copy:
        copyItem(column);
        break;
    case EditorKeyCommand::Paste:
        pasteItem(column);
        break;
    case EditorKeyCommand::InsertText:
        insItem(column, *makeRecord(kTypeText, kNewTextTitle));
        break;
    case EditorKeyCommand::Undo:
        m_chain.undoStack().undo();
        break;
    }
    return true;
}

// Command types are dispatched by their type. Any other record, such as a new text, separator,
// folder or template from the context menu, is inserted as it is. For the file commands, the
// record's bundleId names the target menu file.
void EditorItemCommands::menuSel(EditorColumn &column, const Record &record)
{
    switch (record.type()) {
    case kCommandDuplicate:
        dupItem(column);
        break;
    case kCommandCopy:
        copyItem(column);
        break;
    case kCommandCut:
        cutItem(column);
        break;
    case kCommandPaste:
        pasteItem(column);
        break;
    case kCommandMoveToFile:
        moveItemToMenuFile(column, record.bundleId(), false);
        break;
    case kCommandDuplicateToFile:
        moveItemToMenuFile(column, record.bundleId(), true);
        break;
    default:
        insItem(column, record);
        break;
    }
}

// Beeps when the column cannot take items or has no row list. With the add-and-edit setting on, it
// selects the new row and opens the popover for it, except for separators, which have nothing to
// edit.
void EditorItemCommands::insItem(EditorColumn &column, const Record &record)
{
    EditorHost &host = m_chain.host();
    if (!host.dataFolderExists())
        return;
    const int row = column.isPutOnItemEnable() ? insertItem(column, record) : -1;
    if (row < 0) {
        host.beep();
        return;
    }
    if (m_chain.isOn(settingAddAndEdit)) {
        column.selectRow(row);
        m_chain.reloadColumns();
        if (record.type() != kTypeSeparator)
            host.openPopover(column, row);
    }
}

// The record goes right after the selected row, or at the end when nothing is selected. For
// example, with 3 rows and row 1 selected it lands at 2, and with no selection it lands at 3. The
// selection itself does not move. Returns -1 when the column has no row list.
int EditorItemCommands::insertItem(EditorColumn &column, const Record &record)
{
    std::optional<QList<Record>> rows = column.getTableDicArray();
    if (!rows)
        return -1;
    const int selected = column.selectedRow();
    const int row = selected < 0 ? int(rows->size()) : selected + 1;
    rows->insert(row, record);
    column.setTableDicArray(rows);
    column.overwriteOwnerDicArray(*rows);
    return row;
}

// The copy lands directly below the original, because insertItem puts it after the selected row.
void EditorItemCommands::dupItem(EditorColumn &column)
{
    const std::optional<Record> record = column.objectAtIndex(column.selectedRow());
    if (!record)
        return;
    insertItem(column, *record);
    m_chain.host().footer(kFooterDuplicated, kFooterDoneSeconds);
}

// Only the editor-row format goes onto the clipboard. When writing the plist fails, the footer
// shows its error and the clipboard keeps its old contents.
void EditorItemCommands::copyItem(EditorColumn &column)
{
    const std::optional<Record> record = column.objectAtIndex(column.selectedRow());
    if (!record)
        return;
    QString error;
    const QByteArray bytes = plist::write(record->toVariant(), &error);
    if (bytes.isEmpty()) {
        m_chain.host().footer(error, kFooterRefusedSeconds);
        return;
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(kMimeEditorRow, bytes);
    m_chain.clipboard().setContents(std::move(data));
    m_chain.host().footer(kFooterCopied, kFooterDoneSeconds);
}

// Copies first, then deletes without asking, even when the item is a folder.
void EditorItemCommands::cutItem(EditorColumn &column)
{
    if (!column.objectAtIndex(column.selectedRow()))
        return;
    copyItem(column);
    deleteItem(column, false);
}

void EditorItemCommands::pasteItem(EditorColumn &column)
{
    EditorHost &host = m_chain.host();
    if (!column.isPutOnItemEnable()) {
        host.footer(kFooterPasteRefused, kFooterRefusedSeconds);
        return;
    }
    const std::shared_ptr<const QMimeData> data = m_chain.clipboard().contents();
    if (!data) {
        host.beep();
        return;
    }
    // A row copied inside the editor is pasted back as one record.
    if (data->hasFormat(kMimeEditorRow)) {
        const std::optional<Record> record = Record::fromVariant(plist::read(data->data(kMimeEditorRow)).value);
        if (!record) {
            host.footer(kFooterPasteUnreadable, kFooterRefusedSeconds);
            return;
        }
        insertItem(column, *record);
        m_chain.reloadColumns();
        return;
    }
    ImportOptions options;
    options.plistDragDrop = m_chain.isOn(settingPlistDragDrop);
    const QList<Record> records = recordsFromMimeData(*data, options);
    if (records.isEmpty()) {
        host.beep();
        return;
    }
    // The selection does not move, so each record goes at selected+1 and pushes the earlier ones
    // down. With row 0 selected, records A and B end up as B at 1 and A at 2.
    for (const Record &record : records)
        insertItem(column, record);
}

// Appends the selected item to the end of the target file's top-level items. A move then deletes
// it here without asking.
void EditorItemCommands::moveItemToMenuFile(EditorColumn &column, const QString &bundleId, bool duplicate)
{
    const std::optional<Record> record = column.objectAtIndex(column.selectedRow());
    if (!record)
        return;
    EditorHost &host = m_chain.host();
    MenuFileStore &store = m_chain.store();
    // The file being edited is written from the columns; loading and saving
    // it behind them would be overwritten by the next edit.
    const std::optional<Record> &shown = m_chain.column(0).getTableDic();
    if (shown && shown->bundleId() == bundleId) {
        host.beep();
        return;
    }
    {
        // Held from the read to the save: a `vorozo add` in between is not lost.
        const MenuFolderLock lock = store.lockForWriting();
        if (!lock.held()) {
            host.footer(lock.error(), kFooterRefusedSeconds);
            return;
        }
        std::optional<Record> root = store.loadMenuFile(bundleId);
        // When no target file could be loaded, nothing happens and no footer is shown.
        if (!root)
            return;
        if (root->bundleId().isEmpty())
            root->set(kKeyBundleId, bundleId);  // an old file of items alone is saved back to itself
        QVariantList items = root->value(kKeyMenuItems).toList();
        items.append(record->toVariant());
        root->set(kKeyMenuItems, items);
        // A move deletes here only what has safely arrived there.
        if (!store.plistSaveRootDic(root)) {
            host.footer(store.lastError(), kFooterRefusedSeconds);
            return;
        }
    }
    // A duplicate leaves the column unchanged.
    if (duplicate) {
        host.footer(kFooterDuplicatedToFile, kFooterDoneSeconds);
    } else {
        deleteItem(column, true);
        host.footer(kFooterMovedToFile, kFooterDoneSeconds);
    }
}

// Records holding menu items are folders, and only those ask first unless skipConfirmation is set.
// The answer arrives later. The QPointer becomes null if the column is gone by then, so the
// callback does nothing.
void EditorItemCommands::deleteItem(EditorColumn &column, bool skipConfirmation)
{
    const int row = column.selectedRow();
    const std::optional<Record> record = column.objectAtIndex(row);
    if (!record)
        return;
    if (!skipConfirmation && record->has(kKeyMenuItems)) {
        QPointer<EditorColumn> asked(&column);
        m_chain.host().askDeleteConfirmation([this, asked, row, record](bool confirmed) {
            // Deletes only the row the question was about.
            if (confirmed && asked && asked->selectedRow() == row && asked->objectAtIndex(row) == record)
                deleteItem(*asked, true);
        });
        return;
    }
    // The lists before and after the removal let UndoDeleteCommand put the row back.
    const QList<Record> before = *column.getTableDicArray();
    column.removeObjectAtIndex(row);
    // The selected row was the deleted one, so nothing stays selected.
    column.deselectAll();
    if (m_chain.isOn(settingDeleteUndo)) {
        if (const std::optional<QList<Record>> after = column.getTableDicArray())
            m_chain.undoStack().push(new UndoDeleteCommand(column, before, row, *after));
    }

    // The next column listed the deleted item's contents, so it is emptied. When deleting from
    // column 0, the column after it showed a folder inside that item, so it is emptied too.
    EditorColumn *next = column.getNext();
    if (next && next->getTableDic()) {
        next->setTableDicArray(std::nullopt);
        next->setNeedReload(true);
    }
    EditorColumn *afterNext = next ? next->getNext() : nullptr;
    if (column.getIndex() == 0 && afterNext && afterNext->getTableDic()) {
        afterNext->setTableDicArray(std::nullopt);
        afterNext->setNeedReload(true);
    }
    // An emptied column has its owner marked for reload as well.
    if (column.rowCount() == 0 && column.getOwner())
        column.getOwner()->setNeedReload(true);
    m_chain.reloadColumns();
}

}  // namespace vorozo
