#pragma once
// Whether a popup menu fits on the screen, and how much of it to make when
// it does not.
//
// A menu lays its entries out top to bottom and starts a new column when
// the screen's height is full. A menu whose columns would run past the
// screen's width has entries that can be neither seen nor clicked; such a
// menu scrolls in one column instead, and only the entries near what is
// shown are made, more as it scrolls.
#include <QSize>
#include <QSizeF>

#include <cstddef>
#include <functional>

namespace vorozo {

struct MenuScreenFit {
    bool scrolls = false;  // the menu does not fit in columns: it scrolls in one
    // The entries to make at once: all of them when the menu fits, else as
    // many as fill kScrollingScreensAhead screen heights.
    std::size_t firstEntries = 0;
};

// Screen heights of a scrolling menu made ahead of what it shows.
inline constexpr int kScrollingScreensAhead = 2;

// `entrySize(i)` is the size of entry i as its menu shows it; `screen` the
// space the menu may take (empty: any, the menu always fits).
MenuScreenFit fitMenuOnScreen(std::size_t count, const std::function<QSizeF(std::size_t)> &entrySize, QSize screen);

// How many entries from `from` on fill `height` pixels of one column (at
// least one while any is left).
std::size_t entriesFilling(std::size_t from, std::size_t count, const std::function<QSizeF(std::size_t)> &entrySize,
                           double height);

}  // namespace vorozo
