#pragma once
// The popover's size and the split between its title and text areas, from
// the sizes of the two texts in the popover's font.
#include "core/text_measurer.h"

#include <QFont>
#include <QRect>
#include <QSizeF>
#include <QString>

namespace vorozo {

inline constexpr qsizetype kPopoverMeasureMinLength = 10;  // shorter texts count as 0 × 0
inline constexpr double kPopoverMinWidth = 540;
inline constexpr double kPopoverMinHeight = 320;
inline constexpr double kPopoverSideMargin = 160;    // beside the wider text
inline constexpr float kPopoverAreaMargin = 58;      // around each area, and once more overall
inline constexpr float kPopoverGrowThreshold = 262;  // both areas together, below which the minimum holds
inline constexpr int kPopoverFontSize = 14;

struct PopoverLayout {
    QSizeF size;
    // Where the divider sits: this fraction of its range, from the top.
    double dividerFraction = 0.5;
};

// The font of both text areas: Menlo where it is installed, else the
// system's fixed-pitch font, 14 pixels either way (the sizes above are in
// the same pixels).
QFont popoverFont();

// The bounding box of the text in the popover's font; 0 × 0 for a text of
// fewer than ten characters.
QSizeF popoverEstimateTextSize(const QString &text, const TextMeasurer &measurer);

// The size and divider for a title and a text.
PopoverLayout popoverWillShow(const QString &title, const QString &data, const TextMeasurer &measurer);

// Where the popover goes: to the right of the row's cell, centred on it
// vertically; to its left when the right side has no room; always inside
// the available screen area.
QPoint popoverPlacement(const QRect &anchor, const QSize &size, const QRect &available);

}  // namespace vorozo
