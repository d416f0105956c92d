#include "popup/grid_navigation.h"

#include <cmath>
#include <limits>

namespace vorozo {

namespace {

// The distance of a cell from the target: the gaps across and along,
// each in whole pixels, the vertical one weighted.
int distanceTo(const MenuCell &cell, QPointF target, float verticalWeight)
{
    const int dy = int(std::fabs(cell.frame.bottom() - target.y()));
    const int dx = int(std::fabs(cell.frame.left() - target.x()));
    return int(verticalWeight * float(dy) + float(dx));
}

// The last of the nearest candidates; a distance of 0 is the target itself.
struct NearestCell {
    int best = std::numeric_limits<int>::max();
    int index = -1;
    void consider(const QList<MenuCell> &cells, int i, QPointF target, float weight, QPointF &remembered)
    {
        const int distance = distanceTo(cells[i], target, weight);
        if (distance == 0 || distance > best)
            return;
        best = distance;
        index = i;
        remembered = QPointF(cells[i].frame.left(), cells[i].frame.bottom());
    }
};

}  // namespace

int gridCellOnEntering(const QList<MenuCell> &cells, double viewHeight, bool fromAbove, QPointF &remembered)
{
    if (cells.isEmpty())
        return -1;
    // From above: the top edge of the first cell; from below: as far below
    // the grid as its last cell is high.
    const double y = fromAbove ? cells.first().frame.top() : viewHeight + cells.last().frame.height();
    const QPointF target(remembered.x(), y);
    NearestCell nearest;
    for (int i = 0; i < cells.size(); ++i)
        nearest.consider(cells, i, target, 0.5f, remembered);
    return nearest.index;
}

int gridCellAfterArrow(const QList<MenuCell> &cells, int focus, GridArrow arrow, QPointF &remembered)
{
    if (focus < 0 || focus >= cells.size())
        return -1;
    const MenuCell &from = cells[focus];
    const QPointF target(std::trunc(from.frame.left()), std::trunc(from.frame.bottom()));
    const int firstRow = cells.first().row;
    const int lastRow = cells.last().row;
    int begin = 0;
    int end = int(cells.size());
    if (arrow == GridArrow::Up)
        end = focus;
    else if (arrow == GridArrow::Down)
        begin = focus + 1;
    const bool vertical = arrow == GridArrow::Up || arrow == GridArrow::Down;
    NearestCell nearest;
    for (int i = begin; i < end; ++i) {
        if (arrow == GridArrow::Up && from.row == firstRow && cells[i].row == firstRow)
            return -1;
        if (arrow == GridArrow::Down && from.row == lastRow && cells[i].row == lastRow)
            return -1;
        nearest.consider(cells, i, target, vertical ? 0.5f : 1.0f, remembered);
    }
    return nearest.index;
}

}  // namespace vorozo
