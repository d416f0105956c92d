/*
 * Computes where the popup's top-left corner goes, moving it left by a golden-ratio share of the
 * menu's width.
 */
#include "popup/popup_position.h"

#include <algorithm>
#include <cmath>

namespace vorozo {

double popupPosShift(double menuWidth, QPoint anchor, const QList<QRect> &screens)
{
    // float narrows the quotient; a 300-pixel menu, for example, moves about 185.4 pixels.
    double shift = float(menuWidth / kGoldenRatio);
    for (const QRect &frame : screens) {
        if (!frame.contains(anchor))
            continue;
        const double roomRight = double(frame.x()) + frame.width() - anchor.x();
        const double roomLeft = double(anchor.x()) - frame.x();
        // With w = 300 the test needs more than 124.6 pixels to the right; with only 100 pixels
        // there, there is no shift.
        if (0.382 * menuWidth + 10.0 > roomRight)
            shift = 0;
        else
            shift = std::min(roomLeft, shift);
    }
    return shift;
}

QPoint popupPoint(QPoint mouse, QSize menuSize, bool shiftLeft, QPoint anchor, const QList<QRect> &screens)
{
    if (!shiftLeft)
        return mouse;
    const double shift = popupPosShift(menuSize.width(), anchor, screens);
    return QPoint(int(std::lround(mouse.x() - shift)), mouse.y());
}

}  // namespace vorozo
