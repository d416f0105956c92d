/*
 * Paints separator rows as a line over the usual item background and leaves every other row to the
 * base delegate. The line's place comes from the static separatorLineRect, which paint feeds with
 * the cell rectangle. The colours depend on whether the row is selected.
 */
#include "editor/separator_cell.h"

#include "editor/editor_column_model.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

namespace vorozo {

QRectF SeparatorCell::separatorLineRect(const QRectF &row, bool selected)
{
    // Centres a two-unit band and moves down half a unit. For a row at y 10 with height 20, the
    // top is 10 + 9 + 0.5 = 19.5, and the line is 1 high, or 1.618 when selected.
    const double top = row.y() + (row.height() - 2) * 0.5 + 0.5;
    return QRectF(row.x(), top, row.width(), selected ? kSelectedSeparatorLineHeight : kSeparatorLineHeight);
}

void SeparatorCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.data(EditorColumnModel::SeparatorRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The selection background first, as for any row; then the line.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // With text, icon and decoration flag cleared, only the panel is drawn, so none of the
    // separator row's data shows under the line.
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QRectF line = separatorLineRect(option.rect, selected);
    // The painter's state is saved and restored around the fills, so the caller gets it back
    // unchanged.
    painter->save();
    if (selected) {
        painter->fillRect(line, option.palette.color(QPalette::HighlightedText));
    } else {
        // The gradient starts at the line's bottom edge, so the lighter 0.88 grey lies at the
        // bottom and the 0.62 grey at the top.
        QLinearGradient gradient(line.bottomLeft(), line.topLeft());
        gradient.setColorAt(0, QColor::fromRgbF(kSeparatorGradientTop, kSeparatorGradientTop, kSeparatorGradientTop));
        gradient.setColorAt(
            1, QColor::fromRgbF(kSeparatorGradientBottom, kSeparatorGradientBottom, kSeparatorGradientBottom));
        painter->fillRect(line, gradient);
    }
    painter->restore();
}

void SeparatorCell::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Cells outside the text column centre their decoration.
    if (index.column() != EditorColumnModel::TextColumn)
        option->decorationAlignment = Qt::AlignCenter;
}

}  // namespace vorozo
