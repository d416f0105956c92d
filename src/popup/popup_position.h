#pragma once
// Where the popup opens: at the pointer, or, with the settingPopupPos switch,
// moved left so that the pointer lands inside the menu rather than at its
// corner, unless the screen leaves too little room to the right.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace vorozo {

inline constexpr double kGoldenRatio = 1.618;

// How far to move the menu left: w / 1.618, bounded by the room to the left
// of the anchor; 0 when 0.382 w + 10 is more than the room to its right.
// Every screen containing the anchor is considered, the last one decides.
double popupPosShift(double menuWidth, QPoint anchor, const QList<QRect> &screens);

// The point the menu's top left corner goes to.
QPoint popupPoint(QPoint mouse, QSize menuSize, bool shiftLeft, QPoint anchor, const QList<QRect> &screens);

}  // namespace vorozo
