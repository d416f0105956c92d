/*
 * Derives the popover's font, its size and divider fraction from the two measured texts, and its
 * screen position beside the anchor.
 */
#include "editor/popover_layout.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>

namespace vorozo {

QFont popoverFont()
{
    static const QString kPreferred = QStringLiteral("Menlo");
    QFont font =
        QFontDatabase::hasFamily(kPreferred) ? QFont(kPreferred) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Without a platform theme the "fixed" font can be a proportional one;
    // fontconfig's monospace alias is then the fixed-pitch font to use.
    const QFontMetricsF metrics(font);
    // Equal advances for narrow and wide letters mean the font is fixed-pitch; otherwise the
    // monospace alias replaces it.
    if (metrics.horizontalAdvance(QStringLiteral("iiii")) != metrics.horizontalAdvance(QStringLiteral("MMMM"))) {
        font = QFont(QStringLiteral("monospace"));
        font.setStyleHint(QFont::TypeWriter);
    }
    font.setPixelSize(kPopoverFontSize);
    return font;
}

QSizeF popoverEstimateTextSize(const QString &text, const TextMeasurer &measurer)
{
    if (text.size() < kPopoverMeasureMinLength)
        return QSizeF(0, 0);
    return measurer.measure(text);
}

PopoverLayout popoverWillShow(const QString &title, const QString &data, const TextMeasurer &measurer)
{
    const QSizeF titleSize = popoverEstimateTextSize(title, measurer);
    const QSizeF dataSize = popoverEstimateTextSize(data, measurer);
    // Heights add up in single precision, as the layout has always done.
    const float a = float(titleSize.height()) + kPopoverAreaMargin;
    const float b = float(dataSize.height()) + kPopoverAreaMargin;
    const float total = a + b;

    PopoverLayout layout;
    const double width =
        std::max({kPopoverMinWidth, titleSize.width() + kPopoverSideMargin, dataSize.width() + kPopoverSideMargin});
    // Example: a short title (0 × 0) and a text 200 high give a = 58, b = 258, total 316, which is
    // over 262, so the height is 374 and the fraction 58 / 316, about 0.18; two short texts give
    // total 116, height 320 and fraction 0.5.
    const float height = total < kPopoverGrowThreshold ? float(kPopoverMinHeight) : total + kPopoverAreaMargin;
    layout.size = QSizeF(width, double(height));
    layout.dividerFraction = double(a) / double(total);
    return layout;
}

QPoint popoverPlacement(const QRect &anchor, const QSize &size, const QRect &available)
{
    int x = anchor.right() + 1;
    // The left side is used only when the right overflows and the left fits; otherwise the clamp
    // below pulls x back in.
    if (x + size.width() > available.right() + 1 && anchor.left() - size.width() >= available.left())
        x = anchor.left() - size.width();
    int y = anchor.center().y() - size.height() / 2;
    // The upper bound is never below the lower, as std::clamp requires, so a popover larger than
    // the area is pinned to its left or top edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

}  // namespace vorozo
