// The P-O-L-P sequence as a user types it on the test server's US keymap:
// the real input monitor reads the keymap and the real detector watches the
// releases, so keys that share a low keycode byte with P or O stay apart.
#include "core/setting_tables.h"
#include "platform/x11/x11_input_monitor.h"
#include "support/x_session.h"
#include "trigger/trigger_detector.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

using namespace vorozo;
using vorozo::test::XSession;

namespace {

// Counts the erasing keystrokes and Vorozo's own events the detector asks for.
class ErasureRequests : public TriggerRequests {
public:
    void schedulePopup() override {}
    void scheduleCopyCapture() override {}
    void scheduleEditorOpen() override {}
    void closePopup() override {}
    void activateApp() override {}
    void activateFrontApp() override {}
    void postKeystroke(std::uint64_t, std::uint16_t key, std::uint64_t) override
    {
        if (key == kKeyBackSpace)
            ++backspaces;
    }
    void postAppDefinedEvent(std::uint64_t) override { ++appEvents; }
    int backspaces = 0;
    int appEvents = 0;
};

TEST(EraseSequenceE2E, MatchesTheKeysPOLPByTheirSymbols)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    Display *x = session->xlib();
    // The keys this test is about: "]" and "i" share their keycode's low
    // byte with our codes for P and O on this keymap.
    ASSERT_EQ(XKeysymToKeycode(x, XK_bracketright), 35);
    ASSERT_EQ(XKeysymToKeycode(x, XK_i), 31);

    std::uint64_t modPopUp = kDefaultModPopUp, otherPopUp = kDefaultOtherPopUp, switches = kDefaultSettingsWord;
    ErasureRequests requests;
    TriggerDetector detector({&modPopUp, &otherPopUp, &switches}, requests);
    X11InputMonitor monitor(session->display(), X11InputMonitor::Mechanism::Automatic);
    bool closingKeySeen = false;
    const std::uint16_t f12 = std::uint16_t(kKeyOther + XKeysymToKeycode(x, XK_F12));
    monitor.onEvent = [&](const InputEvent &e) {
        if (e.keyCode == f12)
            closingKeySeen = closingKeySeen || e.kind == InputKind::KeyUp;
        else
            detector.onEvent(e);
    };
    ASSERT_TRUE(monitor.start()) << qPrintable(monitor.error());

    const struct {
        const char *typed;
        QStringList keys;
        int backspaces;
    } cases[] = {
        {"]il]", {"bracketright", "i", "l", "bracketright"}, 0},
        {"pilp", {"p", "i", "l", "p"}, 0},
        {"]olp", {"bracketright", "o", "l", "p"}, 0},
        {"polp", {"p", "o", "l", "p"}, 4},
        {"x]polp", {"x", "bracketright", "p", "o", "l", "p"}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        requests.backspaces = requests.appEvents = 0;
        closingKeySeen = false;
        ASSERT_TRUE(session->xdotool(QStringList{QStringLiteral("key")} + c.keys));
        // F12 last: once its release is here, so is every key before it.
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_F12), True, CurrentTime);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_F12), False, CurrentTime);
        XSync(x, False);
        ASSERT_TRUE(XSession::waitFor([&] { return closingKeySeen; })) << "the closing F12 did not arrive";
        EXPECT_EQ(requests.backspaces, c.backspaces);
        EXPECT_EQ(requests.appEvents, c.backspaces ? 1 : 0);
    }
    monitor.stop();
}

}  // namespace
