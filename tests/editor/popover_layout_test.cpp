// The popover's size and divider, measured with round numbers, and where it
// is placed beside its row.
#include "editor/popover_layout.h"
#include "popup/fixed_measurer.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// A measurer with fractional heights, to see the single-precision sum.
class FractionalMeasurer : public TextMeasurer {
public:
    QSizeF measure(const QString &) const override { return QSizeF(10, 100.1); }
};

TEST(PopoverLayout, TextsUnderTenCharactersCountAsNothing)
{
    const test::FixedMeasurer measurer;
    EXPECT_EQ(popoverEstimateTextSize(QStringLiteral("123456789"), measurer), QSizeF(0, 0));
    EXPECT_EQ(popoverEstimateTextSize(QStringLiteral("1234567890"), measurer), QSizeF(70, 16));
    EXPECT_EQ(popoverEstimateTextSize(QString(), measurer), QSizeF(0, 0));
}

TEST(PopoverLayout, SizeAndDivider)
{
    const test::FixedMeasurer measurer;
    const QString twentyLines = QStringLiteral("line\n").repeated(19) + QStringLiteral("line");
    struct Case {
        const char *name;
        QString title, data;
        QSizeF size;
        double divider;
    };
    const Case cases[] = {
        // Two short texts: the minimum size, the divider half way.
        {"short", QStringLiteral("abc"), QStringLiteral("123456789"), QSizeF(540, 320), 0.5},
        // Ten characters are measured, but 70 + 160 stays under the minimum.
        {"ten", QStringLiteral("1234567890"), QString(), QSizeF(540, 320), 74.0 / 132.0},
        // A wide text widens it by its width plus 160.
        {"wide", QString(), QString(100, QLatin1Char('x')), QSizeF(860, 320), 58.0 / 132.0},
        // 20 lines of 16: 58 + 378 = 436 ≥ 262, so the height is 436 + 58.
        {"tall", QStringLiteral("short"), twentyLines, QSizeF(540, 494), 58.0 / 436.0},
        // The title is the wider and the taller one: 58 + 192 + 58 = 308 ≥ 262.
        {"title", QString(90, QLatin1Char('t')) + QStringLiteral("\n\n\n\n\n\n\n\n\n\n\n"), QStringLiteral("x"),
         QSizeF(790, 366), 250.0 / 308.0},
    };
    for (const Case &c : cases) {
        const PopoverLayout layout = popoverWillShow(c.title, c.data, measurer);
        EXPECT_EQ(layout.size, c.size) << c.name;
        EXPECT_NEAR(layout.dividerFraction, c.divider, 1e-6) << c.name;
    }
}

TEST(PopoverLayout, HeightIsSummedInSinglePrecision)
{
    const FractionalMeasurer measurer;
    const QString text = QStringLiteral("long enough text");
    const float a = float(100.1) + 58.0f;
    const float expected = a + a + 58.0f;
    EXPECT_EQ(popoverWillShow(text, text, measurer).size.height(), double(expected));
    EXPECT_NE(double(expected), 100.1 * 2 + 58 * 3);
}

TEST(PopoverLayout, PlacedRightOfTheRowAndKeptOnScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(540, 320);
    struct Case {
        const char *name;
        QRect anchor;
        QPoint expected;
    };
    const Case cases[] = {
        {"right of the cell, centred", QRect(100, 500, 200, 20), QPoint(300, 349)},
        {"no room on the right: left of it", QRect(1500, 500, 200, 20), QPoint(960, 349)},
        {"near the top: pushed down", QRect(100, 10, 200, 20), QPoint(300, 0)},
        {"near the bottom: pushed up", QRect(100, 1070, 200, 20), QPoint(300, 760)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(popoverPlacement(c.anchor, size, screen), c.expected) << c.name;
}

}  // namespace
