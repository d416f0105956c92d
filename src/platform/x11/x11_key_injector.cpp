#include "platform/x11/x11_key_injector.h"

#include <array>

// Xlib last: its macros clash with Qt's names.
#include "platform/x11/x11_util.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vorozo {

namespace {

// The keys that hold the modifiers a keystroke's flags name.
struct ModifierKey {
    std::uint64_t flag;
    KeySym keysym;
    KeySym fallback;  // when the keymap has no key for keysym
};
constexpr std::array<ModifierKey, 9> kModifierKeys = {{
    {kShortcutFlag, XK_Control_L, XK_Control_R},
    {kModControlL, XK_Control_L, NoSymbol},
    {kModControlR, XK_Control_R, NoSymbol},
    {kModShiftL, XK_Shift_L, NoSymbol},
    {kModShiftR, XK_Shift_R, NoSymbol},
    {kModAltL, XK_Alt_L, NoSymbol},
    {kModAltR, XK_Alt_R, XK_ISO_Level3_Shift},
    {kModSuperL, XK_Super_L, NoSymbol},
    {kModSuperR, XK_Super_R, NoSymbol},
    // Caps Lock is left out on purpose: pressing it would toggle the lock.
}};

KeySym keysymFor(std::uint16_t keyCode)
{
    switch (keyCode) {
    case kKeyX:
        return XK_x;
    case kKeyC:
        return XK_c;
    case kKeyV:
        return XK_v;
    case kKeyO:
        return XK_o;
    case kKeyP:
        return XK_p;
    case kKeyL:
        return XK_l;
    case kKeyReturn:
        return XK_Return;
    case kKeyBackSpace:
        return XK_BackSpace;
    case kKeyEscape:
        return XK_Escape;
    case kKeyInsert:
        return XK_Insert;
    default:
        return NoSymbol;
    }
}

bool isDown(const char keys[32], ::KeyCode code)
{
    return code != 0 && (keys[code / 8] & (1 << (code % 8)));
}

}  // namespace

X11KeyInjector::X11KeyInjector(const QString &displayName, std::shared_ptr<x11::InjectedKeys> injected)
    : m_injected(std::move(injected))
{
    m_display = x11::qtDisplay();
    if (!m_display) {
        m_display = x11::openDisplay(displayName.isEmpty() ? x11::defaultDisplayName() : displayName, nullptr);
        m_ownDisplay = m_display != nullptr;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    m_xtest = m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
}

X11KeyInjector::~X11KeyInjector()
{
    if (m_ownDisplay)
        x11::closeDisplay(m_display);
}

bool X11KeyInjector::isAvailable() const
{
    return m_xtest;
}

void X11KeyInjector::fakeKey(unsigned keycode, bool press)
{
    // Noted before it leaves: the monitor may see it come back before this returns.
    if (m_injected)
        m_injected->posted(std::uint8_t(keycode), press, x11::InjectedKeys::nowMs());
    XTestFakeKeyEvent(m_display, keycode, press ? True : False, CurrentTime);
}

void X11KeyInjector::postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags)
{
    if (!m_xtest)
        return;
    Display *display = m_display;
    ::KeyCode key = 0;
    if (keyCode >= kKeyOther)
        key = ::KeyCode(std::min<int>(keyCode - kKeyOther, 255));
    else if (const KeySym sym = keysymFor(keyCode); sym != NoSymbol)
        key = XKeysymToKeycode(display, sym);
    if (key == 0)
        return;

    // What the user holds right now: such keys are neither pressed nor,
    // above all, released by us.
    char held[32] = {};
    XQueryKeymap(display, held);
    const auto codeOf = [display](const ModifierKey &m) {
        ::KeyCode code = XKeysymToKeycode(display, m.keysym);
        if (code == 0 && m.fallback != NoSymbol)
            code = XKeysymToKeycode(display, m.fallback);
        return code;
    };
    const ::KeyCode controlL = XKeysymToKeycode(display, XK_Control_L);
    const ::KeyCode controlR = XKeysymToKeycode(display, XK_Control_R);
    const bool controlHeld = isDown(held, controlL) || isDown(held, controlR);

    std::array<::KeyCode, kModifierKeys.size()> pressed{};  // pressed by us, in order
    std::size_t pressedCount = 0;
    const auto wasPressed = [&](::KeyCode code) {
        for (std::size_t i = 0; i < pressedCount; ++i)
            if (pressed[i] == code)
                return true;
        return false;
    };
    // Presses the modifiers of flags that are neither held nor pressed yet.
    const auto pressFor = [&](std::uint64_t flags) {
        for (const ModifierKey &m : kModifierKeys) {
            if (!(flags & m.flag))
                continue;
            if (m.flag == kShortcutFlag && controlHeld)
                continue;
            const ::KeyCode code = codeOf(m);
            if (code == 0 || isDown(held, code) || wasPressed(code))
                continue;
            fakeKey(code, true);
            pressed[pressedCount++] = code;
        }
    };
    const auto wantedBy = [&](std::uint64_t flags, ::KeyCode code) {
        for (const ModifierKey &m : kModifierKeys)
            if ((flags & m.flag) && codeOf(m) == code)
                return true;
        return false;
    };

    pressFor(downFlags);
    fakeKey(key, true);
    // On the way up: let go of what upFlags no longer names, add what it adds.
    for (std::size_t i = 0; i < pressedCount;) {
        if (wantedBy(upFlags, pressed[i])) {
            ++i;
            continue;
        }
        fakeKey(pressed[i], false);
        for (std::size_t j = i + 1; j < pressedCount; ++j)
            pressed[j - 1] = pressed[j];
        --pressedCount;
    }
    pressFor(upFlags);
    fakeKey(key, false);
    while (pressedCount > 0)
        fakeKey(pressed[--pressedCount], false);
    XFlush(display);
}

void X11KeyInjector::postAppDefinedEvent(std::uint64_t flags)
{
    if (!m_display)
        return;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.display = m_display;
    event.xclient.window = DefaultRootWindow(m_display);
    event.xclient.message_type = XInternAtom(m_display, "_VOROZO_APP_EVENT", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(flags & 0xffffffffu);
    event.xclient.data.l[1] = long(flags >> 32);
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureNotifyMask, &event);
    XFlush(m_display);
}

}  // namespace vorozo
