// The decoding of X key and button events, without a server; the X session
// tests run the same code on real events.
#include "platform/x11/x11_input_decoder.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>

using namespace vorozo;
using vorozo::x11::InputDecoder;

namespace {

// The part of the usual evdev keymap these tests use, plus Meta keys.
class Decoder : public ::testing::Test {
protected:
    // Each keycode gets its keysym in group 0; the Cyrillic test adds a second group with 1.
    void SetUp() override
    {
        // Keycodes of the usual evdev layout; 92 carries ISO_Level3_Shift and 205, 206 carry Meta.
        const std::pair<int, unsigned long> keys[] = {
            {37, XK_Control_L}, {105, XK_Control_R},       {50, XK_Shift_L},  {62, XK_Shift_R},  {64, XK_Alt_L},
            {108, XK_Alt_R},    {92, XK_ISO_Level3_Shift}, {133, XK_Super_L}, {134, XK_Super_R}, {205, XK_Meta_L},
            {206, XK_Meta_R},   {66, XK_Caps_Lock},        {54, XK_c},        {55, XK_v},        {24, XK_q},
            {36, XK_Return},
        };
        for (const auto &[code, sym] : keys)
            d.setKeysym(std::uint8_t(code), 0, sym);
    }

    // Returns the decoded event, or nullopt when the decoder drops it; each call advances the time
    // by 10 ms so events stay in order.
    std::optional<InputEvent> press(int code, bool repeat = false)
    {
        InputEvent e;
        return d.key(std::uint8_t(code), true, repeat, m_time += 10, e) ? std::optional(e) : std::nullopt;
    }
    std::optional<InputEvent> release(int code)
    {
        InputEvent e;
        return d.key(std::uint8_t(code), false, false, m_time += 10, e) ? std::optional(e) : std::nullopt;
    }

    InputDecoder d;
    std::uint32_t m_time = 1000;
};

// Each modifier alone: its press gives FlagsChanged with just its bit, its release gives 0.
// ISO_Level3_Shift counts as AltR, Meta as Super.
TEST_F(Decoder, ModifiersReportTheBitsHeldAfterTheEvent)
{
    const struct {
        int code;
        std::uint64_t bit;
    } cases[] = {
        {37, kModControlL}, {105, kModControlR}, {50, kModShiftL},  {62, kModShiftR},
        {64, kModAltL},     {108, kModAltR},     {92, kModAltR},    {133, kModSuperL},
        {134, kModSuperR},  {205, kModSuperL},   {206, kModSuperR}, {66, kModCapsLock},
    };
    for (const auto &c : cases) {
        const auto down = press(c.code);
        ASSERT_TRUE(down) << c.code;
        EXPECT_EQ(down->kind, InputKind::FlagsChanged) << c.code;
        EXPECT_EQ(down->flags, c.bit) << c.code;
        const auto up = release(c.code);
        ASSERT_TRUE(up) << c.code;
        EXPECT_EQ(up->kind, InputKind::FlagsChanged) << c.code;
        EXPECT_EQ(up->flags, 0u) << c.code;
    }
}

TEST_F(Decoder, TwoKeysOnOneBitKeepItUntilBothAreUp)
{
    press(133);  // Super_L
    press(205);  // Meta_L, the same bit
    press(37);
    // Releasing Super_L keeps kModSuperL, as Meta_L still holds that bit.
    EXPECT_EQ(release(133)->flags, kModSuperL | kModControlL);
    EXPECT_EQ(release(205)->flags, kModControlL);
    EXPECT_EQ(release(37)->flags, 0u);
}

TEST_F(Decoder, KeysCarryTheModifiersHeld)
{
    press(37);
    const auto c = press(54);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, InputKind::KeyDown);
    EXPECT_EQ(c->keyCode, kKeyC);
    EXPECT_EQ(c->flags, kModControlL);
    const auto up = release(54);
    EXPECT_EQ(up->kind, InputKind::KeyUp);
    EXPECT_EQ(up->keyCode, kKeyC);
    release(37);
    const auto q = press(24);
    // A key without a code of its own reports kKeyOther plus its keycode: 24 gives kKeyOther + 24.
    EXPECT_EQ(q->keyCode, kKeyOther + 24);
    EXPECT_EQ(q->flags, 0u);
}

TEST_F(Decoder, DropsRepeatsAndReleasesOfKeysThatAreNotDown)
{
    EXPECT_FALSE(release(37));  // a release without its press
    EXPECT_FALSE(release(54));
    ASSERT_TRUE(press(55));
    EXPECT_FALSE(press(55, true));  // flagged by the server
    EXPECT_FALSE(press(55));        // or just a second press
    ASSERT_TRUE(release(55));
    EXPECT_FALSE(release(55));
    // Dropped events leave no modifier held behind.
    EXPECT_EQ(d.flags(), 0u);

    press(50);
    d.resetKeys();  // a new connection knows nothing held
    // After the reset, the release of Shift_L pressed earlier has no press to pair with and is
    // dropped.
    EXPECT_FALSE(release(50));
    EXPECT_EQ(d.flags(), 0u);
}

// The release is decoded as its press was: Shift_L pressed, then remapped to "a", still releases
// as FlagsChanged clearing the bit; the next press follows the new map.
TEST_F(Decoder, AReleasePairsWithItsPressAcrossAKeymapChange)
{
    const auto plain = press(200);  // unmapped: an ordinary key
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->kind, InputKind::KeyDown);
    EXPECT_EQ(plain->keyCode, kKeyOther + 200);
    release(200);
    d.setKeysym(200, 0, XK_Shift_L);
    EXPECT_EQ(press(200)->flags, kModShiftL);
    d.setKeysym(200, 0, XK_a);  // remapped while held
    const auto up = release(200);
    EXPECT_EQ(up->kind, InputKind::FlagsChanged);
    EXPECT_EQ(up->flags, 0u);
    EXPECT_EQ(press(200)->kind, InputKind::KeyDown);
}

// Millisecond server time extended past 32 bits: 0xFFFFFF00 is 4294967040 ms; 0x100 after the wrap
// is 2^32 + 256 = 4294967552; 0xF0, just below, stays after the wrap as 4294967536.
TEST_F(Decoder, ServerTimeBecomesSecondsAcrossTheWrap)
{
    EXPECT_DOUBLE_EQ(d.seconds(0xFFFFFF00u), 4294967040 / 1000.0);
    EXPECT_DOUBLE_EQ(d.seconds(0x00000100u), 4294967552 / 1000.0);  // 512 ms later
    EXPECT_DOUBLE_EQ(d.seconds(0x000000F0u), 4294967536 / 1000.0);  // a little older: steps back
    EXPECT_DOUBLE_EQ(d.seconds(0x00001100u), 4294971648 / 1000.0);
}

TEST_F(Decoder, LettersOfALatinGroupServeCyrillicKeys)
{
    // The key takes kKeyC from its Latin group 1 when group 0 is Cyrillic; key 44, Latin "j" in
    // group 0, keeps its own keysym and ignores group 1.
    d.setKeysym(54, 0, XK_Cyrillic_es);  // "ru,us": the C key
    d.setKeysym(54, 1, XK_c);
    d.setKeysym(44, 0, XK_j);  // a Latin first group stays as it is
    d.setKeysym(44, 1, XK_c);
    EXPECT_EQ(press(54)->keyCode, kKeyC);
    EXPECT_EQ(press(44)->keyCode, kKeyOther + 44);
}

// Button 1 is left, 3 is right; the middle button and wheel give no event. Releases carry the
// modifiers held, here Shift_R.
TEST_F(Decoder, OnlyLeftAndRightButtonsCount)
{
    press(62);
    InputEvent e;
    EXPECT_FALSE(d.buttonRelease(2, 2000, e));
    EXPECT_FALSE(d.buttonRelease(4, 2000, e));  // wheel
    ASSERT_TRUE(d.buttonRelease(3, 2000, e));
    EXPECT_EQ(e.kind, InputKind::RightMouseUp);
    EXPECT_EQ(e.flags, kModShiftR);
    ASSERT_TRUE(d.buttonRelease(1, 2000, e));
    EXPECT_EQ(e.kind, InputKind::LeftMouseUp);
}

}  // namespace
