// Keystrokes through XTEST into a real application, and what the server
// sees of them (watched with the input monitor, tested on its own).
#include "platform/x11/x11_input_monitor.h"
#include "platform/x11/x11_key_injector.h"
#include "platform/x11/x11_test_target.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

class KeyInjectorX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_session = XSession::shared();
        if (!m_session)
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(m_injector.isAvailable());
    }
    void TearDown() override
    {
        if (m_session)
            m_session->stopPrograms();
    }

    ::KeyCode keycodeOf(KeySym keysym) const { return XKeysymToKeycode(m_session->xlib(), keysym); }

    // The events a keystroke makes, as the server reports them.
    std::vector<InputEvent> eventsOf(std::uint64_t down, std::uint16_t key, std::uint64_t up)
    {
        X11InputMonitor monitor(m_session->display());
        std::vector<InputEvent> events;
        monitor.onEvent = [&](const InputEvent &e) { events.push_back(e); };
        EXPECT_TRUE(monitor.start());
        m_injector.postKeystroke(down, key, up);
        // Once the server has handled the keystroke, a tap of F12 comes after
        // all of its events: wait for that.
        XSync(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display(), False);
        Display *x = m_session->xlib();
        const ::KeyCode f12 = keycodeOf(XK_F12);
        XTestFakeKeyEvent(x, f12, True, CurrentTime);
        XTestFakeKeyEvent(x, f12, False, CurrentTime);
        XSync(x, False);
        const std::uint16_t sentinel = std::uint16_t(kKeyOther + f12);
        EXPECT_TRUE(XSession::waitFor([&] {
            return !events.empty() && events.back().kind == InputKind::KeyUp && events.back().keyCode == sentinel;
        }));
        while (!events.empty() && events.back().keyCode == sentinel)
            events.pop_back();
        return events;
    }

    XSession *m_session = nullptr;
    X11KeyInjector m_injector;
    QTemporaryDir m_dir;
};

TEST_F(KeyInjectorX11, ControlVPastesIntoTheApplicationInFront)
{
    const QByteArray text = "pasted ✓ by XTEST";
    ASSERT_TRUE(m_session->setClipboard(text));
    const TestTarget target = startTestTarget(*m_session, m_dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);
    m_injector.postKeystroke(kShortcutFlag, kKeyV, kShortcutFlag);
    EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QString::fromUtf8(text); }))
        << qPrintable(target.text());
}

TEST_F(KeyInjectorX11, TypesKeysByKeycodeWithModifiers)
{
    const TestTarget target = startTestTarget(*m_session, m_dir.filePath(QStringLiteral("typed.txt")));
    ASSERT_NE(target.window, 0u);
    const auto other = [this](KeySym keysym) { return std::uint16_t(kKeyOther + keycodeOf(keysym)); };
    const struct {
        std::uint16_t key;
        std::uint64_t down;
        const char *expected;
    } steps[] = {
        {other(XK_q), 0, "q"},    {other(XK_q), kModShiftL, "qQ"}, {other(XK_w), kModShiftR, "qQW"},
        {kKeyReturn, 0, "qQW\n"}, {other(XK_z), 0, "qQW\nz"},      {kKeyBackSpace, 0, "qQW\n"},
        {kKeyL, 0, "qQW\nl"},
    };
    for (const auto &step : steps) {
        m_injector.postKeystroke(step.down, step.key, step.down);
        EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QString::fromUtf8(step.expected); }))
            << "expected \"" << step.expected << "\", have \"" << qPrintable(target.text()) << "\"";
    }
}

TEST_F(KeyInjectorX11, HoldsControlForTheShortcutAndLetsGoAfter)
{
    const std::vector<InputEvent> events = eventsOf(kShortcutFlag, kKeyV, kShortcutFlag);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, InputKind::FlagsChanged);
    EXPECT_EQ(events[0].flags, kModControlL);
    EXPECT_EQ(events[1].kind, InputKind::KeyDown);
    EXPECT_EQ(events[1].keyCode, kKeyV);
    EXPECT_EQ(events[1].flags, kModControlL);
    EXPECT_EQ(events[2].kind, InputKind::KeyUp);
    EXPECT_EQ(events[2].flags, kModControlL);
    EXPECT_EQ(events[3].kind, InputKind::FlagsChanged);
    EXPECT_EQ(events[3].flags, 0u);
}

TEST_F(KeyInjectorX11, ModifiersChangeBetweenDownAndUp)
{
    // Shift on the way down only: released before the key.
    const std::vector<InputEvent> events = eventsOf(kModShiftL, kKeyP, 0);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].flags, kModShiftL);
    EXPECT_EQ(events[1].kind, InputKind::KeyDown);
    EXPECT_EQ(events[1].flags, kModShiftL);
    EXPECT_EQ(events[2].kind, InputKind::FlagsChanged);
    EXPECT_EQ(events[2].flags, 0u);
    EXPECT_EQ(events[3].kind, InputKind::KeyUp);
    EXPECT_EQ(events[3].flags, 0u);
}

TEST_F(KeyInjectorX11, NeverReleasesAControlKeyTheUserHolds)
{
    Display *x = m_session->xlib();
    for (const KeySym held : {XK_Control_L, XK_Control_R}) {
        XTestFakeKeyEvent(x, keycodeOf(held), True, CurrentTime);
        XSync(x, False);
        const std::vector<InputEvent> events = eventsOf(kShortcutFlag, kKeyV, kShortcutFlag);

        char keys[32];
        XQueryKeymap(x, keys);
        const ::KeyCode code = keycodeOf(held);
        EXPECT_TRUE(keys[code / 8] & (1 << (code % 8))) << XKeysymToString(held) << " was released";
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XSync(x, False);

        // Only the V key itself: no Control press or release of ours.
        ASSERT_EQ(events.size(), 2u) << XKeysymToString(held);
        EXPECT_EQ(events[0].kind, InputKind::KeyDown);
        EXPECT_EQ(events[0].keyCode, kKeyV);
        EXPECT_EQ(events[1].kind, InputKind::KeyUp);
    }
}

TEST_F(KeyInjectorX11, AppDefinedEventReachesRootListeners)
{
    Display *x = m_session->xlib();
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    const Atom type = XInternAtom(x, "_VOROZO_APP_EVENT", False);
    const std::uint64_t flags = 0x0000'0012'8000'0001ull;
    m_injector.postAppDefinedEvent(flags);

    bool received = false;
    XClientMessageEvent message = {};
    XSession::waitFor([&] {
        while (!received && XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == ClientMessage && event.xclient.message_type == type) {
                message = event.xclient;
                received = true;
            }
        }
        return received;
    });
    XSelectInput(x, DefaultRootWindow(x), NoEventMask);
    ASSERT_TRUE(received);
    EXPECT_EQ(message.format, 32);
    EXPECT_EQ(std::uint64_t(message.data.l[0]) & 0xffffffffu, flags & 0xffffffffu);
    EXPECT_EQ(std::uint64_t(message.data.l[1]), flags >> 32);
}

TEST_F(KeyInjectorX11, ItsOwnKeystrokesArriveMarkedAndTheUsersDoNot)
{
    // The user's Ctrl+C through xdotool (XTEST too, as remote desktops and
    // on-screen keyboards type) comes in between Vorozo's own two.
    for (const auto mechanism : {X11InputMonitor::Mechanism::XInput2, X11InputMonitor::Mechanism::Record}) {
        SCOPED_TRACE(mechanism == X11InputMonitor::Mechanism::Record ? "RECORD" : "XInput2");
        auto injected = std::make_shared<x11::InjectedKeys>();
        X11KeyInjector injector(QString(), injected);
        X11InputMonitor monitor(m_session->display(), mechanism, injected);
        std::vector<InputEvent> events;
        monitor.onEvent = [&](const InputEvent &e) { events.push_back(e); };
        ASSERT_TRUE(monitor.start()) << qPrintable(monitor.error());
        Display *qtDisplay = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();

        injector.postKeystroke(kShortcutFlag, kKeyC, 0);
        XSync(qtDisplay, False);
        ASSERT_TRUE(m_session->xdotool({"key", "ctrl+c"}));
        injector.postKeystroke(kShortcutFlag, kKeyC, 0);
        XSync(qtDisplay, False);
        XSync(m_session->xlib(), False);
        ASSERT_TRUE(XSession::waitFor([&] { return events.size() >= 12; }, 5000)) << events.size() << " events";
        ASSERT_EQ(events.size(), 12u);
        for (std::size_t i = 0; i < events.size(); ++i) {
            const bool users = i >= 4 && i < 8;
            EXPECT_EQ(events[i].ownInjection, !users) << "event " << i;
        }
        EXPECT_EQ(events[5].keyCode, kKeyC);
        EXPECT_EQ(events[5].kind, InputKind::KeyDown);
    }
}

}  // namespace
