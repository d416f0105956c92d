/*
 * Checks how a menu tag packs a path into bytes. Its most significant non-zero byte is the source,
 * each byte below it is a position one level deeper, and a zero byte ends the path.
 */
#include "popup/popup_tags.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(PopupTags, MenuLevelCountsBytesBelowTheTop)
{
    const struct {
        qint64 tag;
        int level;
    } cases[] = {
        {0, 0},
        {0x01, 0},
        {0xFF, 0},
        {0x100, 1},
        {0x0102, 1},
        {0xFFFF, 1},
        {0x10000, 2},
        {0x010203, 2},
        {0xFFFFFF, 2},
        {0x01000000, 3},
        {0x01020304, 3},
        {0x0102030405, 4},
        {qint64(1) << 32, 4},
        {qint64(1) << 48, 4},
        {qint64(1) << 62, 4},
    };
    // The level is the number of bytes below the top one, capped at 4. For example, 1<<48 has six
    // bytes below its top byte but still gives 4.
    for (const auto &c : cases)
        EXPECT_EQ(getMenuLevel(c.tag), c.level) << std::hex << c.tag;
}

TEST(PopupTags, ParsesSourceAndPositionsUpToFiveBytes)
{
    const struct {
        qint64 tag;
        TagPath path;
    } cases[] = {
        {0, {0, {}}},
        {0x01, {1, {}}},
        {0x0401, {4, {1}}},
        {0x010203, {1, {2, 3}}},
        {0x020301, {2, {3, 1}}},
        {0x08FF0102, {8, {255, 1, 2}}},
        // The fourth level below the top: five bytes.
        {0x0101010101, {1, {1, 1, 1, 1}}},
        {0x0203040506, {2, {3, 4, 5, 6}}},
        // A zero byte ends the path.
        {0x010002, {1, {}}},
        {0x01020003, {1, {2}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseTag(c.tag), c.path) << std::hex << c.tag;

    // makeTag rebuilds each tag from its parsed source and positions.
    for (qint64 tag : {qint64(0x0401), qint64(0x010203), qint64(0x0101010101), qint64(0x08FF0102)})
        EXPECT_EQ(makeTag(parseTag(tag).source, parseTag(tag).positions), tag) << std::hex << tag;
    // Moves the tag up one byte, which frees the low byte for a position at the next level.
    EXPECT_EQ(levelBase(0x0102), 0x010200);
}

}  // namespace
