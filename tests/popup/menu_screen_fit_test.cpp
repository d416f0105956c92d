// Which menus fit on the screen in columns, and how much of one that does
// not is made at once.
#include "popup/menu_screen_fit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorozo;

namespace {

struct FitCase {
    const char *what;
    std::vector<QSizeF> entries;
    QSize screen;
    bool scrolls;
    std::size_t firstEntries;
};

std::vector<QSizeF> rows(std::size_t count, QSizeF size)
{
    return std::vector<QSizeF>(count, size);
}

TEST(MenuScreenFit, ColumnsThatFitStayAndAMenuPastTheScreensWidthScrolls)
{
    // Columns are 216 pixels high (the screen's 232 less the menu's frame and
    // margins, counted generously); the screen takes 484 pixels of columns.
    const QSize screen(500, 232);
    std::vector<QSizeF> wideFirst = rows(9, {100, 24});
    wideFirst.front() = {480, 24};  // one wide row: its column is as wide
    const FitCase cases[] = {
        {"no screen given: every entry, in columns", rows(1000, {100, 24}), QSize(), false, 1000},
        {"one column", rows(9, {100, 24}), screen, false, 9},
        {"four full columns", rows(36, {121, 24}), screen, false, 36},
        {"a fifth column past the edge", rows(37, {121, 24}), screen, true, 20},
        {"four columns a pixel too wide", rows(36, {122, 24}), screen, true, 20},
        {"one wide column", wideFirst, screen, false, 9},
        {"a second column beside the wide one",
         [&] {
             auto entries = wideFirst;
             entries.push_back({100, 24});
             return entries;
         }(),
         screen, true, 10},
        {"a large menu makes two screen heights", rows(10000, {100, 24}), screen, true, 20},
        {"taller rows, fewer made", rows(10000, {100, 100}), screen, true, 5},
        {"no entries", {}, screen, false, 0},
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(c.what);
        const MenuScreenFit fit = fitMenuOnScreen(
            c.entries.size(), [&](std::size_t i) { return c.entries[i]; }, c.screen);
        EXPECT_EQ(fit.scrolls, c.scrolls);
        EXPECT_EQ(fit.firstEntries, c.firstEntries);
    }
}

TEST(MenuScreenFit, EntriesFillingAScreenfulFromAnyPlace)
{
    const std::vector<QSizeF> entries = {{10, 30}, {10, 30}, {10, 100}, {10, 30}};
    const auto sizeOf = [&](std::size_t i) { return entries[i]; };
    EXPECT_EQ(entriesFilling(0, 4, sizeOf, 60), 2u);
    EXPECT_EQ(entriesFilling(0, 4, sizeOf, 61), 3u);
    EXPECT_EQ(entriesFilling(2, 4, sizeOf, 10), 1u);  // at least one while any is left
    EXPECT_EQ(entriesFilling(3, 4, sizeOf, 1000), 1u);
    EXPECT_EQ(entriesFilling(4, 4, sizeOf, 1000), 0u);
}

}  // namespace
