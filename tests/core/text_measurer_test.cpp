/*
 * Tests CachingTextMeasurer, which wraps another measurer and keeps a bounded number of answers,
 * and sharedMenuMeasurer, which hands out one measurer per font. CountingMeasurer counts the calls
 * reaching the wrapped FixedMeasurer, so cache hits show up as calls that never happened.
 */
#include "core/text_measurer.h"
#include "popup/fixed_measurer.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// Counts how often the measurer underneath is asked.
class CountingMeasurer : public test::FixedMeasurer {
public:
    QSizeF measure(const QString &text) const override
    {
        ++calls;
        return FixedMeasurer::measure(text);
    }
    mutable int calls = 0;
};

TEST(TextMeasurer, CacheAnswersRepeatsAndStaysWithinItsLimit)
{
    auto inner = std::make_shared<CountingMeasurer>();
    CachingTextMeasurer cache(inner, 3);
    for (int round = 0; round < 2; ++round) {
        // FixedMeasurer gives 7 per character of the longest line and 16 per line, so "abc" is
        // 21x16 and "ab\nc" 14x32; the second round is answered from the cache, leaving 2 calls.
        EXPECT_EQ(cache.measure(QStringLiteral("abc")), QSizeF(21, 16));
        EXPECT_EQ(cache.measure(QStringLiteral("ab\nc")), QSizeF(14, 32));
    }
    EXPECT_EQ(inner->calls, 2);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(cache.measure(QString(i + 1, QLatin1Char('x'))), QSizeF(7 * (i + 1), 16));
    EXPECT_LE(cache.cachedCount(), 3);
    EXPECT_EQ(inner->calls, 12);
}

TEST(TextMeasurer, SharedMeasurerIsKeptPerFont)
{
    QFont a = menuFont();
    QFont b = a;
    b.setPointSizeF(a.pointSizeF() * 2);
    // An equal font returns the same shared pointer; doubling the point size gives another
    // measurer that measures wider.
    const auto first = sharedMenuMeasurer(a);
    EXPECT_EQ(sharedMenuMeasurer(a), first);
    const auto other = sharedMenuMeasurer(b);
    EXPECT_NE(other, first);
    EXPECT_GT(other->measure(QStringLiteral("定型文")).width(), first->measure(QStringLiteral("定型文")).width());
}

}  // namespace
