#pragma once
// One editor column as a Qt table model: the "Icon", "Text" and "Sub"
// cells of each row. It follows the column's own change signals.
#include <QAbstractTableModel>

namespace vorozo {

class EditorColumn;
class EditorColumns;

class EditorColumnModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TableColumn { IconColumn = 0, TextColumn = 1, SubColumn = 2, TableColumnCount = 3 };
    // True for a separator row, which SeparatorCell draws.
    static constexpr int SeparatorRole = Qt::UserRole + 1;
    // The row's height as a double, before rounding to pixels.
    static constexpr int RowHeightRole = Qt::UserRole + 2;

    EditorColumnModel(EditorColumn &column, EditorColumns &chain, QObject *parent = nullptr);

    EditorColumn &column() const { return m_column; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An in-place title edit; the rules decide whether it may start.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    // The column's rows were replaced: reset, or changed in place when their
    // number stayed (so that an open title editor survives its own commit).
    void rowsReplaced();

private:
    void columnRowsChanged();
    void columnRowsAppended(int first);

    EditorColumn &m_column;
    EditorColumns &m_chain;
    int m_shownRows = 0;
};

}  // namespace vorozo
