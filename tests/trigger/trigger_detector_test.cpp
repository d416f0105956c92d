/*
 * Drives TriggerDetector with made-up input events and checks the requests it makes, which
 * RecordedRequests writes down as short words in order. Most cases sit in one table of event
 * sequences with the expected log. Each case builds a fresh detector over three local setting
 * words it reads through pointers, opens the popup by a left Control double tap first when asked
 * to, and then feeds every event. Separate tests cover opening the editor from a popup item, the
 * mouse anchor and the reset after wake, and a second table covers what keyboardIsFree and
 * onlyShiftHeld answer.
 */
#include "core/setting_tables.h"
#include "trigger/trigger_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorozo;

namespace {

// Records each request as a word, with the popup's action bits.
class RecordedRequests : public TriggerRequests {
public:
    // The action is read from the detector's state at the moment of the request, so the log shows
    // which action the gesture picked; this needs detector to be set first.
    void schedulePopup() override { log.push_back("popup:" + std::to_string(detector->state().popupAction)); }
    void scheduleCopyCapture() override { log.push_back("capture"); }
    void scheduleEditorOpen() override { log.push_back("editor"); }
    void closePopup() override { log.push_back("cancel"); }
    void activateApp() override { log.push_back("activateApp"); }
    void activateFrontApp() override { log.push_back("activateFront"); }
    // Only the key code is logged; the other two arguments are left out of the comparison.
    void postKeystroke(std::uint64_t, std::uint16_t key, std::uint64_t) override
    {
        log.push_back("key:" + std::to_string(key));
    }
    void postAppDefinedEvent(std::uint64_t flags) override { log.push_back("appEvent:" + std::to_string(flags)); }
    std::vector<std::string> log;
    // Set right after the detector is built, before any event that could schedule a popup.
    const TriggerDetector *detector = nullptr;  // where the popup's action bits are read
};

// held is the whole set of modifier bits down after the change, not only the one that changed;
// releasing all modifiers is flags(t, 0).
InputEvent flags(double t, std::uint64_t held)
{
    return {InputKind::FlagsChanged, 0, held, t};
}
InputEvent keyDown(double t, std::uint16_t code, std::uint64_t held = 0)
{
    return {InputKind::KeyDown, code, held, t};
}
InputEvent keyUp(double t, std::uint16_t code, std::uint64_t held = 0)
{
    return {InputKind::KeyUp, code, held, t};
}
// A key event Vorozo's own injector posted.
InputEvent own(InputEvent e)
{
    // Marks the event as one Vorozo posted itself; the table shows that such a Ctrl+C or Ctrl+X
    // never requests a capture.
    e.ownInjection = true;
    return e;
}
InputEvent rightUp(double t, int x = 10, int y = 20)
{
    // Fields go in order: kind, key code, held modifiers, time in seconds, then x and y. Mouse
    // releases carry no key and no modifiers.
    return {InputKind::RightMouseUp, 0, 0, t, x, y};
}
InputEvent leftUp(double t, int x, int y)
{
    return {InputKind::LeftMouseUp, 0, 0, t, x, y};
}

// A press and release of the modifiers in bits, released at time t.
std::vector<InputEvent> tap(double t, std::uint64_t bits)
{
    // The press comes 0.05 s before t and the release at t. In the table, taps whose releases lie
    // 0.2 s apart make a double tap, and taps 0.4 s apart do not.
    return {flags(t - 0.05, bits), flags(t, 0)};
}

// Each key pressed and released in turn, from time t on.
std::vector<InputEvent> typed(double t, std::initializer_list<std::uint16_t> codes)
{
    std::vector<InputEvent> events;
    for (const std::uint16_t code : codes) {
        // Each key goes down at t and up 10 ms later, and the next follows 0.1 s after, so no two
        // keys are ever down together.
        events.push_back(keyDown(t, code));
        events.push_back(keyUp(t + 0.01, code));
        t += 0.1;
    }
    return events;
}

// A popup opened by a double tap of the left Control, as the popup reports it.
void openPopupByLeftControl(TriggerDetector &detector, RecordedRequests &requests)
{
    // Taps released at 0.0 s and 0.2 s schedule the popup. popupOpened then tells the detector it
    // shows, which changes how later events are read, and the log is cleared so a case sees only
    // what follows.
    for (const auto &step : {tap(0.0, kModControlL), tap(0.2, kModControlL)})
        for (const InputEvent &e : step)
            detector.onEvent(e);
    detector.popupOpened();
    requests.log.clear();
}

// One table case: each step is a group of events fed in order, and expected is the whole log. The
// settings take the program's defaults unless the case gives its own.
struct Sequence {
    const char *name;
    std::vector<std::vector<InputEvent>> steps;
    std::vector<std::string> expected;
    // When true, the popup is opened first, by taps at 0 to 0.2 s, before the steps.
    bool popupShowing = false;
    std::uint64_t switches = kDefaultSettingsWord;
    // The right double click case with no action configured passes 0 here, and nothing is
    // requested.
    std::uint64_t otherPopUp = kDefaultOtherPopUp;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const Sequence &s, std::ostream *os)
{
    *os << s.name;
}

// The trigger word of these tests: a distinct action per key.
constexpr std::uint64_t kModPopUp = 0x0706050403020100ull | 0x1f;  // byte 0 = 0x1f

class TriggerDetectorTable : public ::testing::TestWithParam<Sequence> {};

TEST_P(TriggerDetectorTable, Requests)
{
    const Sequence &s = GetParam();
    // The detector keeps pointers to these copies, so they must outlive it, and a change to them
    // takes effect at once, as the editor test below does with switches.
    std::uint64_t modPopUp = kModPopUp, otherPopUp = s.otherPopUp, switches = s.switches;
    RecordedRequests requests;
    TriggerDetector detector({&modPopUp, &otherPopUp, &switches}, requests);
    requests.detector = &detector;
    if (s.popupShowing)
        openPopupByLeftControl(detector, requests);
    for (const auto &step : s.steps)
        for (const InputEvent &e : step)
            detector.onEvent(e);
    EXPECT_EQ(requests.log, s.expected) << s.name;
}

// Worked traces: three taps at 1.0, 1.2 and 1.4 s fire once, because the third does not pair again
// with the second. A tap at 1.9 s starts a new chain that the tap at 2.1 s completes, which gives
// two popups. Right clicks differ: a third quick click pairs anew with the second. A Control chord
// with C logs a capture each time and never counts as a tap. With the popup showing and
// settingPopCancel set, the trigger key logs cancel and activateApp, and another key also
// schedules its own popup. Cases are named by index, since gtest names allow no spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, TriggerDetectorTable,
    ::testing::Values(
        Sequence{"double tap of left Control", {tap(1.0, kModControlL), tap(1.2, kModControlL)}, {"popup:31"}},
        Sequence{"double tap of left Shift", {tap(1.0, kModShiftL), tap(1.2, kModShiftL)}, {"popup:1"}},
        Sequence{"double tap of left Alt", {tap(1.0, kModAltL), tap(1.2, kModAltL)}, {"popup:2"}},
        Sequence{"double tap of left Super", {tap(1.0, kModSuperL), tap(1.2, kModSuperL)}, {"popup:3"}},
        Sequence{"double tap of right Control", {tap(1.0, kModControlR), tap(1.2, kModControlR)}, {"popup:4"}},
        Sequence{"double tap of right Shift", {tap(1.0, kModShiftR), tap(1.2, kModShiftR)}, {"popup:5"}},
        Sequence{"double tap of right Alt", {tap(1.0, kModAltR), tap(1.2, kModAltR)}, {"popup:6"}},
        Sequence{"double tap of right Super", {tap(1.0, kModSuperR), tap(1.2, kModSuperR)}, {"popup:7"}},
        Sequence{"taps 0.4 s apart", {tap(1.0, kModControlL), tap(1.4, kModControlL)}, {}},
        Sequence{"left then right of the same kind", {tap(1.0, kModSuperL), tap(1.2, kModSuperR)}, {}},
        Sequence{"three quick taps fire once; a fourth after a pause starts a new chain",
                 {tap(1.0, kModControlL), tap(1.2, kModControlL), tap(1.4, kModControlL), tap(1.9, kModControlL),
                  tap(2.1, kModControlL)},
                 {"popup:31", "popup:31"}},
        Sequence{"holding Shift while tapping Control twice",
                 {{flags(1.0, kModShiftL), flags(1.05, kModShiftL | kModControlL), flags(1.1, kModShiftL),
                   flags(1.15, kModShiftL | kModControlL), flags(1.2, kModShiftL)}},
                 {}},
        Sequence{
            "Shift released after that counts as one tap of Shift alone",
            {{flags(1.0, kModShiftL), flags(1.05, kModShiftL | kModControlL), flags(1.1, kModShiftL), flags(1.2, 0)},
             tap(1.4, kModShiftL)},
            {"popup:1"}},
        Sequence{"a chord never counts as a tap, nor two quick chords as a double tap",
                 {{flags(1.0, kModControlL), keyDown(1.05, kKeyC, kModControlL), keyUp(1.1, kKeyC, kModControlL),
                   flags(1.15, 0)},
                  {flags(1.2, kModControlL), keyDown(1.25, kKeyC, kModControlL), keyUp(1.28, kKeyC, kModControlL),
                   flags(1.3, 0)}},
                 {"capture", "capture"}},
        Sequence{"a key held while tapping blocks the tap",
                 {{keyDown(0.9, 50)}, tap(1.0, kModControlL), tap(1.2, kModControlL)},
                 {}},
        Sequence{"a key typed and released before the taps does not block them",
                 {{keyDown(0.9, 50), keyUp(0.92, 50)}, tap(1.0, kModControlL), tap(1.2, kModControlL)},
                 {"popup:31"}},
        Sequence{
            "Ctrl+X and Ctrl+Shift+C capture; Ctrl+Alt+C and plain C do not",
            {{keyDown(1, kKeyX, kModControlR), keyUp(1.01, kKeyX, kModControlR),
              keyDown(2, kKeyC, kModControlL | kModShiftL), keyUp(2.01, kKeyC),
              keyDown(3, kKeyC, kModControlL | kModAltL), keyUp(3.01, kKeyC), keyDown(4, kKeyC), keyUp(4.01, kKeyC)}},
            {"capture", "capture"}},
        Sequence{"Vorozo's own Ctrl+C and Ctrl+X capture nothing; the user's after them do",
                 {{own(flags(1.0, kModControlL)), own(keyDown(1.01, kKeyC, kModControlL)),
                   own(keyUp(1.02, kKeyC, kModControlL)), own(keyDown(1.03, kKeyX, kModControlL)),
                   own(keyUp(1.04, kKeyX, kModControlL)), own(flags(1.05, 0))},
                  {flags(2.0, kModControlL), keyDown(2.01, kKeyC, kModControlL), keyUp(2.02, kKeyC, kModControlL),
                   flags(2.03, 0)}},
                 {"capture"}},
        Sequence{"no capture while the popup shows",
                 {{keyDown(1, kKeyC, kModControlL), keyUp(1.01, kKeyC, kModControlL)}},
                 {},
                 true},
        Sequence{"right double click", {{rightUp(1.0), rightUp(1.2)}}, {"popup:2"}},
        Sequence{"right double click with no action configured",
                 {{rightUp(1.0), rightUp(1.2)}},
                 {},
                 false,
                 kDefaultSettingsWord,
                 0},
        Sequence{"right clicks 0.4 s apart", {{rightUp(1.0), rightUp(1.4)}}, {}},
        Sequence{"a third quick right click pairs anew with the second",
                 {{rightUp(1.0), rightUp(1.2), rightUp(1.4)}},
                 {"popup:2", "popup:2"}},
        Sequence{"right double click over the popup without an item", {{rightUp(1.0), rightUp(1.2)}}, {}, true},
        Sequence{"double tap while the popup shows does nothing by default",
                 {tap(1.0, kModControlL), tap(1.2, kModControlL)},
                 {},
                 true},
        Sequence{"the same key closes its popup",
                 {tap(1.0, kModControlL), tap(1.2, kModControlL)},
                 {"cancel", "activateApp"},
                 true,
                 kDefaultSettingsWord | settingPopCancel},
        Sequence{"another key swaps the popup",
                 {tap(1.0, kModAltL), tap(1.2, kModAltL)},
                 {"cancel", "activateApp", "popup:2"},
                 true,
                 kDefaultSettingsWord | settingPopCancel},
        Sequence{"Escape down and Return up give the keyboard back while the popup shows",
                 {{keyDown(1, kKeyEscape), keyUp(1.1, kKeyEscape), keyDown(2, kKeyReturn), keyUp(2.1, kKeyReturn)}},
                 {"activateFront", "activateFront"},
                 true},
        Sequence{"Escape without a popup", {{keyDown(1, kKeyEscape), keyUp(1.1, kKeyEscape)}}, {}},
        Sequence{"p o l p erases itself once, even typed on",
                 {{keyDown(1, kKeyP), keyUp(1.01, kKeyP), keyDown(1.1, kKeyO), keyUp(1.11, kKeyO), keyDown(1.2, kKeyL),
                   keyUp(1.21, kKeyL), keyDown(1.3, kKeyP), keyUp(1.31, kKeyP), keyDown(1.4, kKeyO), keyUp(1.41, kKeyO),
                   keyDown(1.5, kKeyL), keyUp(1.51, kKeyL), keyDown(1.6, kKeyP), keyUp(1.61, kKeyP)}},
                 {"key:51", "key:51", "key:51", "key:51", "appEvent:3"}},
        // On a US keymap "]" is keycode 35 and "i" keycode 31: the low bytes of P and O.
        Sequence{"] i l ] is no p o l p",
                 {typed(1, {std::uint16_t(kKeyOther + 35), std::uint16_t(kKeyOther + 31), kKeyL,
                            std::uint16_t(kKeyOther + 35)})},
                 {}},
        Sequence{"p i l p is no p o l p", {typed(1, {kKeyP, std::uint16_t(kKeyOther + 31), kKeyL, kKeyP})}, {}},
        Sequence{"p o l p after other keys",
                 {typed(1, {kKeyC, std::uint16_t(kKeyOther + 35), kKeyP, kKeyO, kKeyL, kKeyP})},
                 {"key:51", "key:51", "key:51", "key:51", "appEvent:3"}}),
    [](const ::testing::TestParamInfo<Sequence> &info) { return std::to_string(info.index); });

// A right press reported over a popup item, followed by quick right releases, requests the editor
// only once, however many releases follow.
TEST(TriggerDetector, RightDoubleClickOverAPopupItemOpensTheEditorOnce)
{
    std::uint64_t modPopUp = kDefaultModPopUp, otherPopUp = 2, switches = kDefaultSettingsWord;
    RecordedRequests requests;
    TriggerDetector detector({&modPopUp, &otherPopUp, &switches}, requests);
    requests.detector = &detector;
    openPopupByLeftControl(detector, requests);
    detector.rightPressedOn(0x01010000);
    for (double t : {1.0, 1.2, 1.4, 1.6, 1.8})  // further quick clicks do nothing
        detector.onEvent(rightUp(t));
    EXPECT_EQ(requests.log, std::vector<std::string>{"editor"});

    // The detector reads switches through its pointer, so clearing the bit affects the next clicks
    // with no new detector.
    switches &= ~std::uint64_t(settingRDblClickEdit);
    requests.log.clear();
    detector.onEvent(rightUp(3.0));
    detector.onEvent(rightUp(3.2));
    EXPECT_TRUE(requests.log.empty());
}

TEST(TriggerDetector, MouseAnchorFollowsReleasesOutsideThePopup)
{
    // otherPopUp is 0, so right double clicks request nothing and only the anchor is under test.
    std::uint64_t modPopUp = kDefaultModPopUp, otherPopUp = 0, switches = kDefaultSettingsWord;
    RecordedRequests requests;
    TriggerDetector detector({&modPopUp, &otherPopUp, &switches}, requests);
    requests.detector = &detector;
    detector.onEvent(leftUp(1, 100, 200));
    EXPECT_EQ(detector.state().mouseAnchorX, 100);
    detector.onEvent(rightUp(2, 300, 400));  // no mouse action: only the anchor moves
    EXPECT_EQ(detector.state().mouseAnchorY, 400);
    EXPECT_TRUE(requests.log.empty());
    detector.popupOpened();
    detector.onEvent(leftUp(3, 5, 5));
    // Still 300 from the right release at time 2, because a release while the popup shows does not
    // move the anchor.
    EXPECT_EQ(detector.state().mouseAnchorX, 300);
    detector.popupClosed();
    detector.onEvent(leftUp(4, 6, 7));
    // After popupClosed, releases move the anchor again.
    EXPECT_EQ(detector.state().mouseAnchorX, 6);
}

TEST(TriggerDetector, WakeForgetsHeldModifiersAndTheGesture)
{
    std::uint64_t modPopUp = kDefaultModPopUp, otherPopUp = 2, switches = kDefaultSettingsWord;
    RecordedRequests requests;
    TriggerDetector detector({&modPopUp, &otherPopUp, &switches}, requests);
    requests.detector = &detector;
    openPopupByLeftControl(detector, requests);
    detector.onEvent(flags(1, kModShiftL));
    // The key that opened the popup stays the trigger key even though Shift is now held.
    EXPECT_EQ(detector.state().triggerKey, std::uint64_t(kModControlL));
    // Both the held Shift and the trigger key are forgotten, so no gesture in progress carries
    // over.
    detector.resetAfterWake();
    EXPECT_EQ(detector.state().heldFlags, 0u);
    EXPECT_EQ(detector.state().triggerKey, 0u);
}

// What the rest of the program asks of the held keys, after a sequence of events.
struct HeldKeys {
    const char *name;
    std::vector<InputEvent> events;
    // Whether popupOpened is called before the events; no gesture is needed to mark the popup as
    // showing.
    bool popupShowing;
    // The expected answers of keyboardIsFree and onlyShiftHeld after the events.
    bool keyboardFree;
    bool onlyShift;
};

void PrintTo(const HeldKeys &h, std::ostream *os)
{
    *os << h.name;
}

class TriggerDetectorHeldKeys : public ::testing::TestWithParam<HeldKeys> {};

TEST_P(TriggerDetectorHeldKeys, KeyboardFreeAndShiftAlone)
{
    const HeldKeys &h = GetParam();
    std::uint64_t modPopUp = kDefaultModPopUp, otherPopUp = 0, switches = kDefaultSettingsWord;
    RecordedRequests requests;
    TriggerDetector detector({&modPopUp, &otherPopUp, &switches}, requests);
    requests.detector = &detector;
    if (h.popupShowing)
        detector.popupOpened();
    for (const InputEvent &e : h.events)
        detector.onEvent(e);
    EXPECT_EQ(detector.keyboardIsFree(), h.keyboardFree);
    EXPECT_EQ(detector.onlyShiftHeld(), h.onlyShift);
}

// By this table, the keyboard is free only when no key and no modifier is held and no popup shows.
// onlyShiftHeld is true for one or both Shifts alone, and false once Control joins them or after
// Shift is released.
INSTANTIATE_TEST_SUITE_P(
    Table, TriggerDetectorHeldKeys,
    ::testing::Values(HeldKeys{"nothing held", {}, false, true, false},
                      HeldKeys{"a key down", {keyDown(1, kKeyC)}, false, false, false},
                      HeldKeys{"a key down and up again", {keyDown(1, kKeyC), keyUp(1.1, kKeyC)}, false, true, false},
                      HeldKeys{"left Shift held", {flags(1, kModShiftL)}, false, false, true},
                      HeldKeys{"both Shifts held", {flags(1, kModShiftL | kModShiftR)}, false, false, true},
                      HeldKeys{"Shift with Control", {flags(1, kModShiftL | kModControlL)}, false, false, false},
                      HeldKeys{"Control alone", {flags(1, kModControlR)}, false, false, false},
                      HeldKeys{"Shift pressed and released", {flags(1, kModShiftL), flags(1.1, 0)}, false, true, false},
                      HeldKeys{"the popup shows", {}, true, false, false}),
    [](const ::testing::TestParamInfo<HeldKeys> &info) { return std::to_string(info.index); });

}  // namespace
