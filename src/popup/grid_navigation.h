#pragma once
// Moving the keyboard focus through the cells of a tab-item grid: where it
// lands when the menu highlight enters the grid, and where an arrow key
// takes it. Cells are in a view's coordinates, y down, row by row from the
// top. Both searches remember the cell they settle on, so that moving
// straight down through several grids keeps to one column.
#include "popup/menu_item_layout.h"

#include <QPointF>

namespace vorozo {

enum class GridArrow { Up, Down, Left, Right };

// The cell the focus lands on when the highlight enters the grid from the
// entry above (fromAbove) or below, nearest to the remembered column; −1
// when there is none. `remembered` (x, and the bottom edge of the cell)
// follows every cell considered better.
int gridCellOnEntering(const QList<MenuCell> &cells, double viewHeight, bool fromAbove, QPointF &remembered);

// The cell an arrow key moves the focus from cell `focus` to; −1 when the
// key leaves the grid (Up from its first row, Down from its last) or finds
// nothing, and the menu's own navigation takes the key.
int gridCellAfterArrow(const QList<MenuCell> &cells, int focus, GridArrow arrow, QPointF &remembered);

}  // namespace vorozo
