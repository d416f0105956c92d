#pragma once
// One keyboard or mouse event as the trigger detector sees it, whatever the
// window system delivered. Plain data: the per-event path allocates nothing.
#include <cstdint>

namespace vorozo {

enum class InputKind : std::uint8_t {
    LeftMouseUp = 2,
    RightMouseUp = 4,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,  // a modifier key went down or up
};

// Device modifier bits: which modifier keys are held, left and right apart.
enum ModifierBit : std::uint64_t {
    kModControlL = 0x01,
    kModShiftL = 0x02,
    kModShiftR = 0x04,
    kModSuperL = 0x08,
    kModSuperR = 0x10,
    kModAltL = 0x20,
    kModAltR = 0x40,  // also ISO_Level3_Shift (AltGr)
    kModCapsLock = 0x80,
    kModControlR = 0x2000,
};
inline constexpr std::uint64_t kDeviceModifierMask = 0x20ff;

// Key codes the detector knows; every other key arrives as kKeyOther + the
// X keycode, so that distinct keys stay distinct.
enum KeyCode : std::uint16_t {
    kKeyX = 7,
    kKeyC = 8,
    kKeyV = 9,
    kKeyO = 31,
    kKeyP = 35,
    kKeyReturn = 36,
    kKeyL = 37,
    kKeyBackSpace = 51,
    kKeyEscape = 53,
    kKeyInsert = 114,  // typed by Vorozo only (the paste of some terminals)
    kKeyOther = 0x100,
};

struct InputEvent {
    InputKind kind = InputKind::KeyDown;
    std::uint16_t keyCode = 0;  // key events only
    std::uint64_t flags = 0;    // device modifier bits held after the event
    double time = 0;            // seconds, on the window system's clock
    int x = 0, y = 0;           // pointer position, mouse events only (global, pixels)
    bool ownInjection = false;  // a key event Vorozo's own KeyInjector posted, not the user's
};

}  // namespace vorozo
