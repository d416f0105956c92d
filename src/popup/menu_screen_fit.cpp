#include "popup/menu_screen_fit.h"

#include <algorithm>

namespace vorozo {

namespace {

// The menu's frame and margins, and the screen edge the menu keeps clear:
// counted generously, so that a menu that might just overflow scrolls
// rather than losing its last column past the screen's edge.
constexpr double kMenuChrome = 16;

}  // namespace

MenuScreenFit fitMenuOnScreen(std::size_t count, const std::function<QSizeF(std::size_t)> &entrySize, QSize screen)
{
    if (screen.isEmpty())
        return {false, count};
    const double columnHeight = screen.height() - kMenuChrome;
    const double widthLimit = screen.width() - kMenuChrome;
    double x = 0, y = 0, columnWidth = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const QSizeF size = entrySize(i);
        if (y > 0 && y + size.height() > columnHeight) {
            x += columnWidth;
            y = 0;
            columnWidth = 0;
        }
        y += size.height();
        columnWidth = std::max(columnWidth, size.width());
        if (x + columnWidth > widthLimit) {
            const double ahead = double(kScrollingScreensAhead) * screen.height();
            return {true, entriesFilling(0, count, entrySize, ahead)};
        }
    }
    return {false, count};
}

std::size_t entriesFilling(std::size_t from, std::size_t count, const std::function<QSizeF(std::size_t)> &entrySize,
                           double height)
{
    std::size_t end = from;
    for (double filled = 0; end < count && (end == from || filled < height); ++end)
        filled += entrySize(end).height();
    return end - from;
}

}  // namespace vorozo
