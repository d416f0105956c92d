#pragma once
// Draws an editor row: a separator row as a thin line across the row, any
// other row as the style draws it.
#include <QStyledItemDelegate>

namespace vorozo {

inline constexpr double kSeparatorLineHeight = 1.0;
inline constexpr double kSelectedSeparatorLineHeight = 1.618;
inline constexpr double kSeparatorGradientTop = 0.88;  // white level
inline constexpr double kSeparatorGradientBottom = 0.62;

class SeparatorCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The line's rectangle in a row (cell) rectangle.
    static QRectF separatorLineRect(const QRectF &row, bool selected);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

}  // namespace vorozo
