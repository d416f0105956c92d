// The input monitor on a real X server, with both mechanisms, fed with
// XTEST events from xdotool as a user's typing would be.
#include "platform/x11/x11_input_monitor.h"
#include "support/event_loop.h"
#include "support/socket_reads.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace vorozo;
using vorozo::test::XSession;

namespace {

const char *mechanismName(X11InputMonitor::Mechanism m)
{
    return m == X11InputMonitor::Mechanism::Record ? "Record" : "XInput2";
}

class InputMonitorX11 : public ::testing::TestWithParam<X11InputMonitor::Mechanism> {
protected:
    void SetUp() override
    {
        m_session = XSession::shared();
        if (!m_session)
            GTEST_SKIP() << "Xvfb is not installed";
        startMonitor();
    }

    void startMonitor()
    {
        m_monitor = std::make_unique<X11InputMonitor>(m_session->display(), GetParam());
        m_monitor->onEvent = [this](const InputEvent &e) { m_events.push_back(e); };
        ASSERT_TRUE(m_monitor->start()) << qPrintable(m_monitor->error());
    }

    // Runs the xdotool commands, then taps F12 and waits until that tap has
    // come through; returns the events before it.
    std::vector<InputEvent> eventsOf(const QStringList &xdotoolCommands)
    {
        return eventsOf([&] { EXPECT_TRUE(m_session->xdotool(xdotoolCommands)); });
    }
    std::vector<InputEvent> eventsOf(const std::function<void()> &act)
    {
        m_events.clear();
        act();
        Display *x = m_session->xlib();
        const ::KeyCode f12 = XKeysymToKeycode(x, XK_F12);
        m_f12 = std::uint16_t(kKeyOther + f12);
        XTestFakeKeyEvent(x, f12, True, CurrentTime);
        XTestFakeKeyEvent(x, f12, False, CurrentTime);
        // A round trip: the server hands RECORD's data out only when it
        // flushes output to some client, and a bare XTEST request makes none.
        XSync(x, False);
        const auto isF12Up = [this](const InputEvent &e) { return e.kind == InputKind::KeyUp && e.keyCode == m_f12; };
        EXPECT_TRUE(XSession::waitFor([&] { return !m_events.empty() && isF12Up(m_events.back()); }))
            << "the closing F12 did not arrive";
        std::vector<InputEvent> before = m_events;
        while (!before.empty() && before.back().keyCode == m_f12)
            before.pop_back();
        return before;
    }

    // Presses or releases the key of a keysym through XTEST. (xdotool
    // cannot do this for right-hand modifiers: it adds the left one.)
    void fakeKey(KeySym keysym, bool press)
    {
        Display *x = m_session->xlib();
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, keysym), press ? True : False, CurrentTime);
        XFlush(x);
    }

    XSession *m_session = nullptr;
    std::unique_ptr<X11InputMonitor> m_monitor;
    std::vector<InputEvent> m_events;
    std::uint16_t m_f12 = 0;
};

TEST_P(InputMonitorX11, DescribesItsMechanism)
{
    EXPECT_TRUE(m_monitor->isRunning());
    EXPECT_EQ(m_monitor->description(), GetParam() == X11InputMonitor::Mechanism::Record
                                            ? QStringLiteral("RECORD")
                                            : QStringLiteral("XInput2 2.2"));
}

TEST_P(InputMonitorX11, EachModifierReportsItsOwnBit)
{
    const struct {
        const char *key;
        KeySym keysym;
        std::uint64_t bit;
    } cases[] = {
        {"Control_L", XK_Control_L, kModControlL},
        {"Control_R", XK_Control_R, kModControlR},
        {"Shift_L", XK_Shift_L, kModShiftL},
        {"Shift_R", XK_Shift_R, kModShiftR},
        {"Alt_L", XK_Alt_L, kModAltL},
        {"Alt_R", XK_Alt_R, kModAltR},
        {"Super_L", XK_Super_L, kModSuperL},
        {"Super_R", XK_Super_R, kModSuperR},
        {"ISO_Level3_Shift", XK_ISO_Level3_Shift, kModAltR},
        {"Caps_Lock", XK_Caps_Lock, kModCapsLock},
    };
    for (const auto &c : cases) {
        const std::vector<InputEvent> events = eventsOf([&] {
            fakeKey(c.keysym, true);
            fakeKey(c.keysym, false);
            if (c.keysym == XK_Caps_Lock) {  // twice, to leave the lock off
                fakeKey(c.keysym, true);
                fakeKey(c.keysym, false);
            }
        });
        ASSERT_EQ(events.size(), c.keysym == XK_Caps_Lock ? 4u : 2u) << c.key;
        EXPECT_EQ(events[0].kind, InputKind::FlagsChanged) << c.key;
        EXPECT_EQ(events[0].flags, c.bit) << c.key;
        EXPECT_EQ(events[1].kind, InputKind::FlagsChanged) << c.key;
        EXPECT_EQ(events[1].flags, 0u) << c.key;
    }
}

TEST_P(InputMonitorX11, CopyShortcutArrivesWithControlHeld)
{
    const std::vector<InputEvent> events = eventsOf({"keydown", "Control_L", "key", "c", "keyup", "Control_L"});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, InputKind::FlagsChanged);
    EXPECT_EQ(events[0].flags, kModControlL);
    EXPECT_EQ(events[1].kind, InputKind::KeyDown);
    EXPECT_EQ(events[1].keyCode, kKeyC);
    EXPECT_EQ(events[1].flags, kModControlL);
    EXPECT_EQ(events[2].kind, InputKind::KeyUp);
    EXPECT_EQ(events[2].keyCode, kKeyC);
    EXPECT_EQ(events[2].flags, kModControlL);
    EXPECT_EQ(events[3].kind, InputKind::FlagsChanged);
    EXPECT_EQ(events[3].flags, 0u);
}

TEST_P(InputMonitorX11, IgnoresTheReleaseOfAKeyHeldBeforeItStarted)
{
    m_monitor->stop();
    fakeKey(XK_Shift_R, true);
    XSync(m_session->xlib(), False);
    startMonitor();
    const std::vector<InputEvent> events = eventsOf([&] { fakeKey(XK_Shift_R, false); });
    EXPECT_TRUE(events.empty()) << "first event: kind " << int(events[0].kind) << " flags " << events[0].flags;
    EXPECT_EQ(m_events.front().flags, 0u);  // F12 came without Shift
}

TEST_P(InputMonitorX11, TimesAreServerSecondsInOrder)
{
    const std::vector<InputEvent> events = eventsOf({"key", "q", "sleep", "0.3", "key", "q"});
    ASSERT_EQ(events.size(), 4u);
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_GE(events[i].time, events[i - 1].time);
    // Seconds, not milliseconds: the pause shows as about 0.3.
    const double pause = events[2].time - events[1].time;
    EXPECT_GE(pause, 0.25);
    EXPECT_LT(pause, 30.0);
}

TEST_P(InputMonitorX11, FollowsKeymapChanges)
{
    Display *x = m_session->xlib();
    // A keycode with nothing on it becomes Meta_L, which counts as Super.
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(x, &minCode, &maxCode);
    int spare = 0;
    for (int code = maxCode; code >= minCode && !spare; --code) {
        int perCode = 0;
        KeySym *syms = XGetKeyboardMapping(x, ::KeyCode(code), 1, &perCode);
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && syms[i] == NoSymbol;
        XFree(syms);
        if (empty)
            spare = code;
    }
    ASSERT_NE(spare, 0) << "no free keycode";
    KeySym meta = XK_Meta_L;
    XChangeKeyboardMapping(x, spare, 1, &meta, 1);
    XSync(x, False);

    m_events.clear();
    XTestFakeKeyEvent(x, unsigned(spare), True, CurrentTime);
    XTestFakeKeyEvent(x, unsigned(spare), False, CurrentTime);
    XFlush(x);
    EXPECT_TRUE(XSession::waitFor([&] { return m_events.size() >= 2; }));

    KeySym none = NoSymbol;
    XChangeKeyboardMapping(x, spare, 1, &none, 1);
    XSync(x, False);

    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[0].kind, InputKind::FlagsChanged);
    EXPECT_EQ(m_events[0].flags, kModSuperL);
    EXPECT_EQ(m_events[1].flags, 0u);
}

TEST_P(InputMonitorX11, FindsTheLatinLetterOfALaterLayout)
{
    // Russian first, Dvorak second: the key of the US "i" gives a Cyrillic
    // letter first and "c" in Dvorak, so Ctrl on it is a copy.
    Display *x = m_session->xlib();
    // Asked of the server: this connection's copy of the map may lag behind
    // the last test's layout change.
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(x, &minCode, &maxCode);
    KeySym *syms = XGetKeyboardMapping(x, ::KeyCode(minCode), maxCode - minCode + 1, &perCode);
    ::KeyCode usI = 0;
    for (int code = minCode; code <= maxCode && !usI; ++code)
        if (syms[(code - minCode) * perCode] == XK_i)
            usI = ::KeyCode(code);
    XFree(syms);
    ASSERT_NE(usI, 0) << "no key gives i";
    const auto layout = [&](const QStringList &args) {
        const test::ProcessResult result = m_session->run(QStringLiteral("setxkbmap"), args);
        EXPECT_TRUE(result.ok()) << result.err.constData();
    };
    layout({QStringLiteral("-layout"), QStringLiteral("ru,us"), QStringLiteral("-variant"), QStringLiteral(",dvorak")});
    // RECORD hears of the change on another connection than the keys: the
    // change is read first.
    test::spinEventLoop(300);
    const std::vector<InputEvent> events = eventsOf([&] {
        fakeKey(XK_Control_L, true);
        XTestFakeKeyEvent(x, usI, True, CurrentTime);
        XTestFakeKeyEvent(x, usI, False, CurrentTime);
        fakeKey(XK_Control_L, false);
    });
    layout({QStringLiteral("-layout"), QStringLiteral("us")});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].kind, InputKind::KeyDown);
    EXPECT_EQ(events[1].keyCode, kKeyC);
    EXPECT_EQ(events[1].flags, kModControlL);
}

TEST_P(InputMonitorX11, MouseButtonsComeWithThePointerPosition)
{
    // Clicks go to a plain window of ours (the desktop would open openbox's
    // menu and keep it open).
    Display *x = m_session->xlib();
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 300, 200, 0, 0, 0xffffff);
    XMapWindow(x, window);
    XSync(x, False);
    int rootX = -1, rootY = -1;
    ASSERT_TRUE(XSession::waitFor([&] {
        XWindowAttributes attributes;
        Window child = 0;
        return XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable
               && XTranslateCoordinates(x, window, DefaultRootWindow(x), 150, 100, &rootX, &rootY, &child);
    }));

    const std::vector<InputEvent> events = eventsOf(
        {"mousemove", QString::number(rootX), QString::number(rootY), "click", "3", "click", "2", "click", "1"});
    XDestroyWindow(x, window);
    XSync(x, False);
    ASSERT_EQ(events.size(), 2u);  // the middle button does not count
    EXPECT_EQ(events[0].kind, InputKind::RightMouseUp);
    EXPECT_EQ(events[1].kind, InputKind::LeftMouseUp);
    for (const InputEvent &e : events) {
        EXPECT_EQ(e.x, rootX);
        EXPECT_EQ(e.y, rootY);
        EXPECT_GT(e.time, 0.0);
    }
}

// The sockets this process has open.
std::vector<int> openSockets()
{
    std::vector<int> fds;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:"))
            fds.push_back(std::stoi(entry.path().filename().string()));
    std::sort(fds.begin(), fds.end());
    return fds;
}

// Each key event wakes the program once: its connection is read once, and
// not tried again and again to find nothing more.
TEST(InputMonitorX11Reads, EachEventIsOneReadOfTheConnection)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "Xvfb is not installed";
    const std::vector<int> before = openSockets();
    X11InputMonitor monitor(session->display(), X11InputMonitor::Mechanism::XInput2);
    std::vector<InputEvent> events;
    monitor.onEvent = [&](const InputEvent &e) { events.push_back(e); };
    ASSERT_TRUE(monitor.start()) << qPrintable(monitor.error());
    const std::vector<int> after = openSockets();
    std::vector<int> opened;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(opened));
    ASSERT_EQ(opened.size(), 1u) << "the monitor's connection is not found";

    Display *x = session->xlib();
    const ::KeyCode q = XKeysymToKeycode(x, XK_q);
    const auto typeKeys = [&](int keys) {
        for (int i = 0; i < keys; ++i) {
            for (const bool press : {true, false}) {
                const std::size_t seen = events.size();
                XTestFakeKeyEvent(x, q, press ? True : False, CurrentTime);
                XFlush(x);
                ASSERT_TRUE(XSession::waitFor([&] { return events.size() > seen; })) << "key " << i << " " << press;
            }
        }
    };
    // The first key may come from another keyboard than the last one typed
    // in the session: the server then announces the switch as well.
    typeKeys(1);

    test::SocketReadCounter counter(opened.front());
    constexpr int kKeys = 10;
    typeKeys(kKeys);
    const test::SocketReads reads = counter.reads();
    EXPECT_EQ(reads.empty, 0) << reads.withData << " reads with data";
    EXPECT_GE(reads.withData, 1);
    EXPECT_LE(reads.withData, 2 * kKeys);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, InputMonitorX11,
                         ::testing::Values(X11InputMonitor::Mechanism::XInput2, X11InputMonitor::Mechanism::Record),
                         [](const auto &info) { return std::string(mechanismName(info.param)); });

}  // namespace
