/*
 * Implements one editor column, which keeps a copy of the listed record's items as its rows. Every
 * edit (an insert, a removal, or a title change made through the chain) builds a new row list,
 * stores it with setTableDicArray, then passes it up through overwriteOwnerDicArray until the
 * leftmost column saves the menu file. A selection goes through selectRow, which updates the
 * columns to the right with cascadeNextColumns before it records the row. A row change only marks
 * the column for reload and signals its model; EditorColumns::reloadColumns emits reloadData
 * later.
 */
#include "editor/editor_column.h"

#include "editor/editor_columns.h"
#include "editor/editor_host.h"
#include "library/menu_file_store.h"

#include <QUndoStack>

namespace vorozo {

EditorColumn::EditorColumn(int index, EditorColumns &chain) : m_index(index), m_chain(chain) {}

namespace {

// Whether `rows` begins with `shown`, record for record. Records read from
// the same parse share their data, which settles most of them at once.
bool startsWithRows(const QList<Record> &rows, const QList<Record> &shown)
{
    if (rows.size() < shown.size())
        return false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Implicitly shared maps are compared by pointer first, and only unshared ones fall back
        // to a full equality test. For example, with 5 new rows and 3 shown, only the first 3 are
        // checked.
        if (!rows[i].map().isSharedWith(shown[i].map()) && !(rows[i] == shown[i]))
            return false;
    }
    return true;
}

}  // namespace

void EditorColumn::setTableDic(const std::optional<Record> &dic)
{
    // An undo recorded against the old rows would restore them into another record.
    m_chain.undoStack().clear();
    QList<Record> rows = dic ? dic->items() : QList<Record>();
    // A file that only grew at its end (a text added to a large menu) shows
    // just its new rows anew: the rows shown keep their cells and heights.
    const int shown = int(m_rows.size());
    // This needs a record listed before and strictly more rows. With 3 rows shown and 5 new rows
    // whose first 3 match, rowsAdded(3) follows, and the model inserts rows 3 and 4 only.
    const bool appended = m_dic && dic && rows.size() > shown && startsWithRows(rows, m_rows);
    m_dic = dic;
    m_rows = std::move(rows);
    m_selectedRow = -1;
    if (appended)
        rowsAdded(shown);
    else
        rowsReplaced();
    // This is emitted even when no row was selected, because assigning m_selectedRow directly
    // bypasses the equality check in setSelectedRow.
    Q_EMIT selectionChanged(-1);
}

std::optional<QList<Record>> EditorColumn::getTableDicArray() const
{
    if (!m_dic)
        return std::nullopt;
    return m_rows;
}

void EditorColumn::setTableDicArray(const std::optional<QList<Record>> &array)
{
    // A column that lists nothing ignores any array, so it cannot gain rows until setTableDic
    // gives it a record.
    if (!m_dic)
        return;
    if (array) {
        m_dic->setItems(*array);
        m_rows = *array;
    } else {
        m_dic.reset();
        m_rows.clear();
    }
    // A change that could not be saved is said (by the chain), never shown
    // as done quietly. A save may bring in what another program wrote to
    // the file meanwhile.
    if (m_index == 0 && m_dic) {
        // Only the leftmost column saves; deeper columns reach it through overwriteOwnerDicArray.
        // A merged save may return rows that differ from the array passed in. On a failed save,
        // the column keeps the edited rows.
        if (const std::optional<Record> saved = m_chain.saveShownMenuFile(*m_dic)) {
            m_dic = saved;
            m_rows = saved->items();
        }
    }
    rowsReplaced();
}

std::optional<Record> EditorColumn::objectAtIndex(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row);
}

QVariant EditorColumn::valueAt(int row, const QString &key) const
{
    const std::optional<Record> record = objectAtIndex(row);
    return record ? record->value(key) : QVariant();
}

void EditorColumn::overwriteOwnerDicArray(const QList<Record> &array)
{
    // The leftmost column has no owner, which ends the upward walk.
    if (!m_owner || !m_dic)
        return;
    const int row = m_owner->selectedRow();
    std::optional<QList<Record>> ownerRows = m_owner->getTableDicArray();
    // Without a selected row the owner holds no record these rows belong to.
    if (!ownerRows || row < 0 || row >= ownerRows->size())
        return;
    Record folder = ownerRows->at(row);
    folder.setItems(array);
    (*ownerRows)[row] = folder;
    // A folder that names a bundle id also has its items written into that bundle's own menu file.
    // The result of that write is not checked.
    if (!folder.bundleId().isEmpty())
        m_chain.saveItemsOfMenuFile(folder.bundleId(), array);
    // The owner stores its updated rows first, then repeats the walk. At column 0,
    // setTableDicArray performs the save.
    m_owner->setTableDicArray(ownerRows);
    m_owner->overwriteOwnerDicArray(*ownerRows);
}

void EditorColumn::insertRecord(const Record &record, int row, DropOperation operation)
{
    insertRecords({record}, row, operation);
}

void EditorColumn::insertRecords(const QList<Record> &records, int row, DropOperation operation)
{
    std::optional<QList<Record>> rows = getTableDicArray();
    if (!rows)
        return;
    if (operation == DropOperation::Above) {
        QList<Record> copies;
        copies.reserve(records.size());
        for (Record copy : records) {
            // A record with no items loses its MenuItems key. The model then shows no Sub icon for
            // it, because that icon depends on the key being present. A drop On a folder appends
            // records unchanged.
            if (copy.itemCount() == 0)
                copy.remove(kKeyMenuItems);
            copies.append(std::move(copy));
        }
        // An index of -1 or past the end appends. For example, inserting x at row 2 of [a,b,c]
        // gives [a,b,x,c].
        if (row < 0 || row > rows->size()) {
            rows->append(copies);
        } else {
            QList<Record> merged = rows->first(row);
            merged.reserve(rows->size() + copies.size());
            merged.append(copies);
            merged.append(rows->sliced(row));
            *rows = std::move(merged);
        }
    } else {
        // A drop onto a row that does not exist is ignored.
        if (row < 0 || row >= rows->size())
            return;
        Record folder = rows->at(row);
        // The records are added after the folder's existing items, in their given order.
        QVariantList items = folder.value(kKeyMenuItems).toList();
        for (const Record &record : records)
            items.append(record.toVariant());
        folder.set(kKeyMenuItems, items);
        (*rows)[row] = folder;
    }
    setTableDicArray(rows);
    overwriteOwnerDicArray(*rows);
}

void EditorColumn::removeObjectAtIndex(int row)
{
    std::optional<QList<Record>> rows = getTableDicArray();
    if (!rows || row < 0 || row >= rows->size())
        return;
    rows->removeAt(row);
    setTableDicArray(rows);
    overwriteOwnerDicArray(*rows);
}

bool EditorColumn::isPutOnItemEnable() const
{
    // A column listing nothing has no record to place items in.
    if (!m_dic)
        return false;
    if (!m_owner)
        return true;
    // With no selected owner row, objectAtIndex(-1) returns none, so placing is refused.
    const std::optional<Record> folder = m_owner->objectAtIndex(m_owner->selectedRow());
    return folder && isAllowSubmenuType(folder->type());
}

void EditorColumn::cascadeNextColumns(int row)
{
    const std::optional<Record> record = objectAtIndex(row);
    if (m_next) {
        if (record && isAllowSubmenuType(record->type())) {
            m_next->setTableDic(record);
        } else if (m_next->getTableDic()) {
            m_next->deselectAll();
            m_next->setTableDic(std::nullopt);
        }
        EditorColumn *afterNext = m_next->getNext();
        // Only a selection in the leftmost column empties the third column, because that column
        // shows a folder chosen under the old selection.
        if (m_index == 0 && afterNext && afterNext->getTableDic()) {
            afterNext->deselectAll();
            afterNext->setTableDic(std::nullopt);
        }
    }
}

void EditorColumn::selectRow(int row)
{
    if (row == -1) {
        deselectAll();
        return;
    }
    cascadeNextColumns(row);
    setSelectedRow(row);
}

void EditorColumn::selectPath(const ColumnPath &path)
{
    EditorColumn *column = this;
    EditorColumn *deepest = nullptr;
    int deepestRow = -1;
    // The walk stops after three levels or at the last column. A -1 skips a column's selection but
    // still moves right, so {2,-1,-1} selects row 2 here only.
    for (int level = 0; level < int(path.size()) && column; ++level, column = column->getNext()) {
        if (path[level] == -1)
            continue;
        column->selectRow(path[level]);
        Q_EMIT column->scrollRowToVisible(path[level]);
        deepest = column;
        deepestRow = path[level];
    }
    // Reload happens once after every level has been selected, before the popover opens.
    m_chain.reloadColumns();
    if (deepest)
        m_chain.host().openPopover(*deepest, deepestRow);
}

void EditorColumn::deselectAll()
{
    setSelectedRow(-1);
}

void EditorColumn::setSelectedRow(int row)
{
    // Any out-of-range row counts as none, and a signal is emitted only when the row actually
    // changes.
    if (row < 0 || row >= m_rows.size())
        row = -1;
    if (row == m_selectedRow)
        return;
    m_selectedRow = row;
    Q_EMIT selectionChanged(row);
}

void EditorColumn::rowsReplaced()
{
    m_needReload = true;
    // The selection survives a replace while its index is still within the new row count.
    if (m_selectedRow >= m_rows.size())
        m_selectedRow = -1;
    Q_EMIT numberOfRowsChanged();
}

void EditorColumn::rowsAdded(int first)
{
    m_needReload = true;
    Q_EMIT rowsAppended(first);
}

}  // namespace vorozo
