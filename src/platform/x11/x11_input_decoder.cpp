#include "platform/x11/x11_input_decoder.h"

#include <X11/keysym.h>

namespace vorozo::x11 {

namespace {

int bitSlot(std::uint64_t bit)
{
    return __builtin_ctzll(bit);
}

bool isOurLetter(std::uint16_t code)
{
    return code == kKeyX || code == kKeyC || code == kKeyV || code == kKeyO || code == kKeyP || code == kKeyL;
}

// Letters of other scripts (Cyrillic, Greek, ... and Unicode keysyms past
// Latin-1), not function keys or Latin letters.
bool isNonLatinLetter(unsigned long keysym)
{
    return (keysym > 0xff && keysym < 0xfe00) || keysym >= 0x01000100;
}

}  // namespace

std::uint16_t InputDecoder::keyCodeFor(unsigned long keysym, std::uint8_t keycode)
{
    switch (keysym) {
    case XK_x:
    case XK_X:
        return kKeyX;
    case XK_c:
    case XK_C:
        return kKeyC;
    case XK_v:
    case XK_V:
        return kKeyV;
    case XK_o:
    case XK_O:
        return kKeyO;
    case XK_p:
    case XK_P:
        return kKeyP;
    case XK_l:
    case XK_L:
        return kKeyL;
    case XK_Return:
    case XK_KP_Enter:
        return kKeyReturn;
    case XK_BackSpace:
        return kKeyBackSpace;
    case XK_Escape:
        return kKeyEscape;
    default:
        return std::uint16_t(kKeyOther + keycode);
    }
}

std::uint64_t InputDecoder::modifierBitFor(unsigned long keysym)
{
    switch (keysym) {
    case XK_Control_L:
        return kModControlL;
    case XK_Control_R:
        return kModControlR;
    case XK_Shift_L:
        return kModShiftL;
    case XK_Shift_R:
        return kModShiftR;
    case XK_Alt_L:
        return kModAltL;
    case XK_Alt_R:
    case XK_ISO_Level3_Shift:
        return kModAltR;
    case XK_Super_L:
    case XK_Meta_L:
        return kModSuperL;
    case XK_Super_R:
    case XK_Meta_R:
        return kModSuperR;
    case XK_Caps_Lock:
        return kModCapsLock;
    default:
        return 0;
    }
}

void InputDecoder::clearKeymap()
{
    for (int kc = 0; kc < 256; ++kc) {
        m_code[kc] = std::uint16_t(kKeyOther + kc);
        m_modBit[kc] = 0;
        m_nonLatin[kc] = false;
    }
}

void InputDecoder::setKeysym(std::uint8_t keycode, int group, unsigned long keysym)
{
    if (group == 0) {
        m_code[keycode] = keyCodeFor(keysym, keycode);
        m_modBit[keycode] = modifierBitFor(keysym);
        m_nonLatin[keycode] = isNonLatinLetter(keysym);
        return;
    }
    const std::uint16_t code = keyCodeFor(keysym, keycode);
    if (m_nonLatin[keycode] && isOurLetter(code) && !isOurLetter(m_code[keycode]))
        m_code[keycode] = code;
}

void InputDecoder::resetKeys()
{
    m_down.fill(false);
    m_bitCount.fill(0);
    m_flags = 0;
}

double InputDecoder::seconds(std::uint32_t serverTimeMs)
{
    if (!m_haveTime) {
        m_haveTime = true;
        m_extendedMs = serverTimeMs;
    } else {
        // Unsigned difference read as signed: right across the wrap, and a
        // slightly older time (events of different devices) steps back a little.
        m_extendedMs += std::int32_t(serverTimeMs - m_lastMs);
    }
    m_lastMs = serverTimeMs;
    return double(m_extendedMs) / 1000.0;
}

bool InputDecoder::key(std::uint8_t keycode, bool press, bool repeat, std::uint32_t serverTimeMs, InputEvent &out)
{
    if (press) {
        if (repeat || m_down[keycode])
            return false;
        m_down[keycode] = true;
        m_downCode[keycode] = m_code[keycode];
        const std::uint64_t bit = m_modBit[keycode];
        m_downBit[keycode] = bit;
        if (bit) {
            ++m_bitCount[bitSlot(bit)];
            m_flags |= bit;
            out.kind = InputKind::FlagsChanged;
        } else {
            out.kind = InputKind::KeyDown;
        }
        out.keyCode = m_downCode[keycode];
    } else {
        if (!m_down[keycode])
            return false;
        m_down[keycode] = false;
        const std::uint64_t bit = m_downBit[keycode];
        if (bit) {
            if (--m_bitCount[bitSlot(bit)] == 0)
                m_flags &= ~bit;
            out.kind = InputKind::FlagsChanged;
        } else {
            out.kind = InputKind::KeyUp;
        }
        out.keyCode = m_downCode[keycode];
    }
    out.flags = m_flags;
    out.time = seconds(serverTimeMs);
    out.x = out.y = 0;
    return true;
}

bool InputDecoder::buttonRelease(unsigned button, std::uint32_t serverTimeMs, InputEvent &out)
{
    if (button != 1 && button != 3)
        return false;
    out.kind = button == 1 ? InputKind::LeftMouseUp : InputKind::RightMouseUp;
    out.keyCode = 0;
    out.flags = m_flags;
    out.time = seconds(serverTimeMs);
    out.x = out.y = 0;
    return true;
}

}  // namespace vorozo::x11
