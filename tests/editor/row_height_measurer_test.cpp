// Row heights from reduced texts equal the heights of the texts themselves,
// in the program's own font, for the scripts and emoji menus hold.
#include "editor/row_height_measurer.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(RowHeightMeasurer, SameHeightsAsMeasuringTheWholeText)
{
    const FontTextMeasurer full;
    const RowHeightMeasurer fast;
    const char *texts[] = {
        "",
        "Plain",
        "\n",
        "日本語だけ",
        "定型文 1 🙂 Regards",
        "🙂",
        "a\n日本\n\n🙂x",
        "👨‍👩‍👧 family",
        "tab\there",
        "😀😃😄 três",
        "한국어 текст",
        "ℹ️ info",
        "\u3000全角\n",
        "<?php echo date('Y');\n?>",
        "العربية",
        "ไทย",
        "𠮷野家",
    };
    for (const char *t : texts) {
        const QString text = QString::fromUtf8(t);
        EXPECT_EQ(fast.measure(text).height(), full.measure(text).height()) << t;
    }
    // Texts that need the same fonts share one measurement.
    EXPECT_EQ(fast.heightKey(QStringLiteral("定型文 1 🙂")),
              fast.heightKey(QStringLiteral("定型文 22 🙂🙂")));
    EXPECT_NE(fast.heightKey(QStringLiteral("定型文")), fast.heightKey(QStringLiteral("定型文\n")));
}

}  // namespace
