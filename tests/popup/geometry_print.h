/*
 * Prints QRectF as "(x, y, width, height)" and QSizeF as "width x height", so test messages and
 * failed EXPECT_EQ show geometry readably.
 */
#pragma once
// Readable test failure messages for Qt geometry.
#include <QRectF>
#include <QSizeF>

#include <ostream>

inline std::ostream &operator<<(std::ostream &os, const QRectF &r)
{
    return os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
inline std::ostream &operator<<(std::ostream &os, const QSizeF &s)
{
    return os << s.width() << " x " << s.height();
}
