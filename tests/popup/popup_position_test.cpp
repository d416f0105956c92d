/*
 * Checks how far a popup is shifted left of its anchor. popupPosShift takes the menu width, the
 * anchor and the screens and returns the shift, and popupPoint moves the anchor left by that shift
 * only when its switch is on.
 */
#include "popup/popup_position.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(PopupPosition, ShiftLeavesRoomOnBothSides)
{
    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
    // The expected shift for most cases. It is rounded through float, so with the 1e-9 tolerance
    // the shift must also be computed at float precision.
    const double golden = float(300 / 1.618);
    const struct {
        const char *what;
        QList<QRect> screens;
        QPoint anchor;
        double width;
        double shift;
    } cases[] = {
        // 0.382 * 300 + 10 = 124.6 is more than the 100 px to the right.
        {"100 px from the right edge", one, {1820, 500}, 300, 0},
        {"125 px from the right edge", one, {1795, 500}, 300, golden},
        {"middle of the screen", one, {960, 500}, 300, golden},
        {"little room to the left", one, {100, 500}, 300, 100},
        {"at the left edge", one, {0, 500}, 300, 0},
        {"on no screen", one, {-50, 500}, 300, golden},
        {"second screen, near its left edge", two, {1980, 500}, 300, 60},
        {"first screen, its right edge near", two, {1900, 500}, 300, 0},
        {"narrow menu near the right edge", one, {1880, 500}, 60, std::min(1880.0, double(float(60 / 1.618)))},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(popupPosShift(c.width, c.anchor, c.screens), c.shift, 1e-9) << c.what;
}

TEST(PopupPosition, PointMovesLeftOnlyWithTheSwitch)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080)};
    EXPECT_EQ(popupPoint({960, 400}, {300, 200}, false, {960, 400}, screens), QPoint(960, 400));
    // 960 minus the shift of about 185.4 for a 300 px menu rounds to 775.
    EXPECT_EQ(popupPoint({960, 400}, {300, 200}, true, {960, 400}, screens), QPoint(775, 400));
    // Only 100 px lie right of 1820, so the shift is 0 and the switch changes nothing.
    EXPECT_EQ(popupPoint({1820, 400}, {300, 200}, true, {1820, 400}, screens), QPoint(1820, 400));
}

}  // namespace
