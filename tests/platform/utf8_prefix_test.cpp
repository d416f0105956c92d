#include "platform/utf8_prefix.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(Utf8Prefix, NeverEndsInsideACharacter)
{
    struct Case {
        const char *text;
        qsizetype maxBytes;
        qsizetype expected;
    };
    // "é" is 2 bytes, "✓" 3, "😀" 4.
    const Case cases[] = {
        {"abc", 2, 2},
        {"abc", 3, 3},
        {"abc", 10, 3},
        {"abc", 0, 0},
        {"aé", 2, 1},
        {"aé", 3, 3},
        {"a✓", 2, 1},
        {"a✓", 3, 1},
        {"a✓", 4, 4},
        {"😀", 1, 0},
        {"😀", 3, 0},
        {"😀", 4, 4},
        {"x😀y", 4, 1},
        {"x😀y", 5, 5},
        {"✓✓", 5, 3},
        {"✓✓", 6, 6},
        // An incomplete character at the very end goes too.
        {"ab\xE2\x9C", 10, 2},
        {"\xF0\x9F\x98", 3, 0},  // and bytes that are no UTF-8 are cut where asked
        {"\x80\x80\x80\x80\x80", 3, 3},
    };
    for (const Case &c : cases) {
        const QByteArrayView bytes(c.text);
        EXPECT_EQ(utf8PrefixLength(bytes, c.maxBytes), c.expected) << c.text << " at " << c.maxBytes;
    }
}

}  // namespace
