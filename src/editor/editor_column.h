#pragma once
// One column of the editor: the record whose `MenuItems` it lists, its
// links to the columns left and right, and its selected row. Every change
// of its rows is written back up the chain into the menu file's root and
// saved (setTableDicArray, then overwriteOwnerDicArray).
//
// The column holds the selection; the view only mirrors it, through the
// signals below.
#include "library/record.h"

#include <QList>
#include <QObject>

#include <array>
#include <optional>

namespace vorozo {

class EditorColumns;

// Where a drop lands: between rows (Above) or onto a folder row (On).
enum class DropOperation { Above, On };

// Rows of up to three columns, left to right; -1 for none.
using ColumnPath = std::array<int, 3>;

class EditorColumn : public QObject {
    Q_OBJECT
public:
    EditorColumn(int index, EditorColumns &chain);

    int getIndex() const { return m_index; }
    EditorColumn *getOwner() const { return m_owner; }
    void setOwner(EditorColumn *owner) { m_owner = owner; }
    EditorColumn *getNext() const { return m_next; }
    void setNext(EditorColumn *next) { m_next = next; }
    EditorColumns &chain() const { return m_chain; }

    const std::optional<Record> &getTableDic() const { return m_dic; }
    // Replaces the listed record (clearing the window's undo history); saves nothing.
    void setTableDic(const std::optional<Record> &dic);
    // The rows; none when the column lists nothing.
    std::optional<QList<Record>> getTableDicArray() const;
    // Stores new rows into the listed record, saving the menu file when this
    // is the leftmost column; none empties the column. Nothing happens while
    // the column lists nothing.
    void setTableDicArray(const std::optional<QList<Record>> &array);
    int rowCount() const { return int(m_rows.size()); }
    std::optional<Record> objectAtIndex(int row) const;
    QVariant valueAt(int row, const QString &key) const;

    // Writes this column's rows into the owner's selected row, and on up to
    // the leftmost column.
    void overwriteOwnerDicArray(const QList<Record> &array);
    void insertRecord(const Record &record, int row, DropOperation operation);
    // Inserts records in their order at row (Above; the end when row is out
    // of range) or appends them to the folder at row (On), with one save.
    void insertRecords(const QList<Record> &records, int row, DropOperation operation);
    void removeObjectAtIndex(int row);
    // Whether items may be placed here: the leftmost column always, the
    // others while a folder is selected to their left.
    bool isPutOnItemEnable() const;

    int selectedRow() const { return m_selectedRow; }
    // Selects one row (-1: none) and shows the selected folder's items in
    // the next column, emptying the columns further right otherwise.
    void selectRow(int row);
    // What a selection of the row means to the columns further right: the
    // next lists the row's folder, or both are emptied. Selects nothing.
    void cascadeNextColumns(int row);
    // Selects a row per column starting here, then opens the item editor on
    // the deepest one selected.
    void selectPath(const ColumnPath &path);
    // Clears the selection without touching the other columns.
    void deselectAll();

    bool getNeedReload() const { return m_needReload; }
    void setNeedReload(bool on) { m_needReload = on; }
    int getDragRow() const { return m_dragRow; }
    void setDragRow(int row) { m_dragRow = row; }

Q_SIGNALS:
    // The rows changed (their number, their content or both).
    void numberOfRowsChanged();
    // Rows were added after the last one, from row `first` on; the rows
    // before it are the ones shown already.
    void rowsAppended(int first);
    // A full reload, row heights included, is due now.
    void reloadData();
    void selectionChanged(int row);
    void scrollRowToVisible(int row);

private:
    void setSelectedRow(int row);
    void rowsReplaced();
    void rowsAdded(int first);

    const int m_index;
    EditorColumns &m_chain;
    EditorColumn *m_owner = nullptr;
    EditorColumn *m_next = nullptr;
    std::optional<Record> m_dic;
    QList<Record> m_rows;  // m_dic's items, kept for constant-time row access
    int m_selectedRow = -1;
    int m_dragRow = -1;
    bool m_needReload = false;
};

}  // namespace vorozo
