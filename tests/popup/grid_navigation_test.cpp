// Keyboard focus in a tab-item grid: rows top to bottom, y down.
#include "popup/grid_navigation.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// Rows of cells 28 wide and 17 high starting at x 21; a row may be short.
QList<MenuCell> grid(const QList<int> &cellsPerRow)
{
    QList<MenuCell> cells;
    for (int row = 0; row < cellsPerRow.size(); ++row)
        for (int col = 0; col < cellsPerRow[row]; ++col)
            cells.append(
                {QStringLiteral("r%1c%2").arg(row).arg(col), QRectF(21 + 28 * col, 17 * row, 27, 16), row, col});
    return cells;
}

TEST(GridNavigation, ArrowsMoveWithinTheGridAndLeaveItAtItsEdges)
{
    struct Case {
        QList<int> rows;
        int from;
        GridArrow arrow;
        int expected;
    };
    const Case cases[] = {
        {{3, 3, 3}, 1, GridArrow::Down, 4}, {{3, 3, 3}, 4, GridArrow::Down, 7},
        {{3, 3, 3}, 4, GridArrow::Up, 1},   {{3, 3, 3}, 8, GridArrow::Up, 5},
        {{3, 3, 3}, 1, GridArrow::Up, -1},  {{3, 3, 3}, 7, GridArrow::Down, -1},  // out of the grid
        {{3, 2, 3}, 2, GridArrow::Down, 7},  // over a short row, down the same column
        {{3, 2, 3}, 4, GridArrow::Down, 6}, {{1}, 0, GridArrow::Down, -1},
    };
    for (const Case &c : cases) {
        QPointF remembered;
        const QList<MenuCell> cells = grid(c.rows);
        const int to = gridCellAfterArrow(cells, c.from, c.arrow, remembered);
        EXPECT_EQ(to, c.expected) << "from " << c.from << " arrow " << int(c.arrow);
        if (to >= 0) {
            EXPECT_EQ(remembered, QPointF(cells[to].frame.left(), cells[to].frame.bottom()));
        }
    }
}

TEST(GridNavigation, EnteringKeepsToTheRememberedColumn)
{
    const QList<MenuCell> cells = grid({3, 3, 3});
    QPointF remembered(49, 0);
    EXPECT_EQ(gridCellOnEntering(cells, 52, true, remembered), 1);  // from above: the first row
    EXPECT_EQ(remembered.x(), 49);
    remembered = QPointF(77, 0);
    EXPECT_EQ(gridCellOnEntering(cells, 52, false, remembered), 8);  // from below: the last row
    remembered = QPointF(500, 0);
    EXPECT_EQ(gridCellOnEntering(cells, 52, true, remembered), 2);  // far right: the last column
    EXPECT_EQ(gridCellOnEntering({}, 10, true, remembered), -1);
}

}  // namespace
