#pragma once
// The global trigger detector: turns the session's raw key, modifier and
// mouse events into requests — a double tap of a modifier key or a right
// double click pops up a menu, the user's Ctrl+C/Ctrl+X (not Vorozo's own
// synthetic one) captures the copy, and while a
// popup shows a double tap can close or swap it.
//
// A plain state machine: events in (onEvent), requests out (TriggerRequests),
// nothing allocated per event, the events' own times as the clock. It alone
// writes TriggerState; the popup and the application report what they do
// (popupOpened, rightPressedOn, ...) and read the state back.
#include "platform/input_event.h"

#include <cstdint>

namespace vorozo {

// Two releases closer than this make a double tap or a double click.
inline constexpr double kDoubleTapWindow = 0.33;

// The keys P, O, L, P released in that order erase themselves and post an
// event of Vorozo's own. Whole key codes, 16 bits each: every other key is
// kKeyOther + its X keycode, whose low byte can equal one of these.
inline constexpr std::uint64_t kPolpSequence =
    (std::uint64_t(kKeyP) << 48) | (std::uint64_t(kKeyO) << 32) | (std::uint64_t(kKeyL) << 16) | kKeyP;

// The right double click's device bit, where the action comes from OtherPopUp.
inline constexpr std::uint64_t kRightDoubleClickBit = 0x80;

struct TriggerState {
    bool popupShowing = false;
    int mouseAnchorX = 0, mouseAnchorY = 0;  // last mouse release while no popup showed
    std::uint64_t lastFlags = 0;             // modifiers of the last modifier change; 0 after a key press
    std::uint64_t heldFlags = 0;             // modifiers held now
    std::uint32_t keysDown = 0;              // bit = key code modulo 32
    double lastReleaseTime = -1e9;           // last release that left no modifier held
    std::int64_t tapCount = 0;
    std::uint64_t lastReleasedKeys = 0;
    double rightClickTime = -1e9;
    std::int64_t rightClickCount = 0;
    std::uint64_t triggerKey = 0;          // gesture that opened the current popup
    std::uint64_t popupAction = 0;         // action bits of the pending popup
    std::uint64_t keySequence = 0;         // last four key releases, newest in the low 16 bits
    std::int64_t rightClickedItemTag = 0;  // popup item under the last right press
};

// What the detector asks for; the application carries it out.
class TriggerRequests {
public:
    virtual ~TriggerRequests() = default;
    virtual void schedulePopup() = 0;        // at once; popupAction holds the bits
    virtual void scheduleCopyCapture() = 0;  // on the clipboard's change, a second later at most
    virtual void scheduleEditorOpen() = 0;   // at once
    virtual void closePopup() = 0;
    virtual void activateApp() = 0;       // Vorozo again, when it was in front
    virtual void activateFrontApp() = 0;  // give the keyboard back to the target
    virtual void postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags) = 0;
    virtual void postAppDefinedEvent(std::uint64_t flags) = 0;
};

// The settings the detector reads on every event (they can change at any time).
struct TriggerSettings {
    const std::uint64_t *modPopUp;
    const std::uint64_t *otherPopUp;
    const std::uint64_t *switches;
};

class TriggerDetector {
public:
    TriggerDetector(TriggerSettings settings, TriggerRequests &requests) : m_settings(settings), m_requests(requests) {}

    void onEvent(const InputEvent &event);
    // The action bits of a gesture: the byte of each modifier key in it, or
    // the whole right double-click action.
    std::uint64_t actionFor(std::uint64_t keyBits) const;
    // After sleep no modifier counts as held.
    void resetAfterWake();

    // --- what the rest of the program reports ---
    // A popup asked for from outside (the command line) pops up with these bits.
    void setPopupAction(std::uint64_t action) { m_state.popupAction = action; }
    // The popup menu opened and closed; while it shows, gestures close or swap it.
    void popupOpened() { m_state.popupShowing = true; }
    void popupClosed() { m_state.popupShowing = false; }
    // The right button went down on a popup entry (tag 0: on none).
    void rightPressedOn(std::int64_t tag) { m_state.rightClickedItemTag = tag; }
    // A new popup request starts: no entry of an earlier popup is under the pointer.
    void forgetRightPressedEntry() { m_state.rightClickedItemTag = 0; }

    // --- what the rest of the program reads ---
    const TriggerState &state() const { return m_state; }
    // The keyboard belongs to the target again: no popup shows and no key or
    // modifier of the user is down, so a synthetic keystroke cannot mix with them.
    bool keyboardIsFree() const;
    // Shift is held, alone: a drop or a capture then takes one record per line.
    bool onlyShiftHeld() const;

private:
    void onRightMouseUp(const InputEvent &event);
    void onFlagsChanged(const InputEvent &event);
    void onKey(const InputEvent &event);
    void schedulePopup(std::uint64_t keyBits);
    bool isOn(std::uint64_t bit) const { return (*m_settings.switches & bit) != 0; }

    TriggerSettings m_settings;
    TriggerRequests &m_requests;
    TriggerState m_state;
};

}  // namespace vorozo
