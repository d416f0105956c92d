/*
 * Adapts one EditorColumn to a three-column Qt table model. Cell values are read from the column
 * on each request, and row heights come from EditorColumns. The model counts the rows the view has
 * been told about in m_shownRows. It turns the column's signals into a row insert, an in-place
 * dataChanged, or a reset.
 */
#include "editor/editor_column_model.h"

#include "editor/editor_columns.h"
#include "editor/editor_row_content.h"
#include "library/record_icon.h"

#include <QApplication>
#include <QStyle>
#include <QtMath>

namespace vorozo {

namespace {

// These are indexed by the TableColumn values in headerData.
const char *const kColumnIdentifiers[] = {"Icon", "Text", "Sub"};

QIcon subIcon(const Record &record)
{
    // Built once: the style's icons are the same for every row.
    static const QIcon arrow = QApplication::style()->standardIcon(QStyle::SP_ArrowRight);
    static const QIcon caution = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // An arrow means the folder has items, and a warning means it has none. This is called only
    // for rows that carry the MenuItems key.
    return record.itemCount() > 0 ? arrow : caution;
}

// The icon of a row. Only a file's icon depends on more than its kind: the
// others are made once, since each new resource icon decodes its image again.
QIcon rowIcon(const Record &record)
{
    const RecordIconKind kind = recordIconKind(record);
    if (kind == RecordIconKind::FileIcon)
        return recordIcon(record);
    // This function-local cache is shared by every model, with one icon per kind.
    static QHash<int, QIcon> byKind;
    auto it = byKind.constFind(int(kind));
    if (it == byKind.constEnd())
        it = byKind.insert(int(kind), recordIcon(record));
    return *it;
}

}  // namespace

EditorColumnModel::EditorColumnModel(EditorColumn &column, EditorColumns &chain, QObject *parent)
    : QAbstractTableModel(parent), m_column(column), m_chain(chain)
{
    connect(&m_column, &EditorColumn::numberOfRowsChanged, this, &EditorColumnModel::columnRowsChanged);
    connect(&m_column, &EditorColumn::rowsAppended, this, &EditorColumnModel::columnRowsAppended);
}

void EditorColumnModel::columnRowsAppended(int first)
{
    const int rows = m_column.rowCount();
    // Rows the view does not show yet cannot be kept: it is shown anew.
    if (first != m_shownRows || rows <= first) {
        columnRowsChanged();
        return;
    }
    beginInsertRows(QModelIndex(), first, rows - 1);
    m_shownRows = rows;
    endInsertRows();
}

void EditorColumnModel::columnRowsChanged()
{
    const int rows = m_column.rowCount();
    // A nonzero, unchanged count updates every cell in place. Any other count, including 0 to 0,
    // resets the model.
    if (rows == m_shownRows && rows > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, TableColumnCount - 1));
    } else {
        beginResetModel();
        m_shownRows = rows;
        endResetModel();
    }
    // This is emitted after either branch.
    Q_EMIT rowsReplaced();
}

int EditorColumnModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_chain.numberOfRowsInTableView(m_column);
}

int EditorColumnModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : TableColumnCount;
}

QVariant EditorColumnModel::data(const QModelIndex &index, int role) const
{
    const std::optional<Record> record = m_column.objectAtIndex(index.row());
    if (!record)
        return QVariant();
    switch (role) {
    case SeparatorRole:
        return record->type() == kTypeSeparator;
    case RowHeightRole:
        return m_chain.heightOfRow(m_column, index.row());
    case Qt::SizeHintRole:
        // The height is rounded up to whole pixels, so 17.2 becomes 18.
        return QSize(-1, qCeil(m_chain.heightOfRow(m_column, index.row())));
    default:
        break;
    }
    switch (index.column()) {
    case IconColumn:
        return role == Qt::DecorationRole ? QVariant(rowIcon(*record)) : QVariant();
    case TextColumn:
        if (role == Qt::DisplayRole)
            return tableRowText(*record);
        // The whole title, so that an edit never cuts what the row hides.
        if (role == Qt::EditRole)
            return record->title();
        return QVariant();
    case SubColumn:
        return role == Qt::DecorationRole && record->has(kKeyMenuItems) ? QVariant(subIcon(*record)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant EditorColumnModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < TableColumnCount)
        return QString::fromLatin1(kColumnIdentifiers[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags EditorColumnModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the Text cells are editable, while every valid cell can be dragged.
    if (index.column() == TextColumn)
        f |= Qt::ItemIsEditable;
    if (index.isValid())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

bool EditorColumnModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != TextColumn)
        return false;
    // commitTitleEdit always returns true, and an unchanged title saves nothing.
    return m_chain.commitTitleEdit(m_column, index.row(), value.toString());
}

}  // namespace vorozo
