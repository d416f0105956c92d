/*
 * The detector's state machine. onEvent sends each raw event to a handler by its kind, and the
 * handlers update m_state and call m_requests. A modifier double tap is found by comparing each
 * full release with the previous one inside kDoubleTapWindow, and a right double click is found
 * the same way. onKey watches for the copy keys and the P-O-L-P sequence. Settings are read
 * through pointers, so a change applies from the next event.
 */
#include "trigger/trigger_detector.h"

#include "core/setting_tables.h"
#include "platform/key_injector.h"

namespace vorozo {

namespace {

constexpr std::uint64_t kControlBits = kModControlL | kModControlR;
constexpr std::uint64_t kAltSuperBits = kModAltL | kModAltR | kModSuperL | kModSuperR;

}  // namespace

std::uint64_t TriggerDetector::actionFor(std::uint64_t keyBits) const
{
    std::uint64_t action = 0;
    // Each modifier key present in keyBits adds its own byte of modPopUp, taken at that key's
    // shift. For example, two keys whose bytes are 0x01 and 0x04, held together, give 0x05.
    for (const ModifierKeySetting &key : kModifierKeySettings) {
        if (keyBits & key.deviceBit)
            action |= (*m_settings.modPopUp >> key.shift) & 0xff;
    }
    if (keyBits & kRightDoubleClickBit)
        action |= *m_settings.otherPopUp;
    return action;
}

void TriggerDetector::schedulePopup(std::uint64_t keyBits)
{
    // The bits are stored before the request is made, because the receiver reads them back from
    // popupAction.
    m_state.popupAction = actionFor(keyBits);
    m_requests.schedulePopup();
}

bool TriggerDetector::keyboardIsFree() const
{
    return !m_state.popupShowing && m_state.keysDown == 0 && m_state.heldFlags == 0;
}

bool TriggerDetector::onlyShiftHeld() const
{
    constexpr std::uint64_t kShiftBits = kModShiftL | kModShiftR;
    // True only when at least one Shift bit is held and no other modifier bit is.
    return (m_state.heldFlags & kShiftBits) != 0 && (m_state.heldFlags & ~kShiftBits) == 0;
}

void TriggerDetector::resetAfterWake()
{
    m_state.heldFlags = 0;
    // With triggerKey cleared, the next double tap while a popup shows never matches it, so that
    // tap swaps the popup instead of only closing it.
    m_state.triggerKey = 0;
}

void TriggerDetector::onEvent(const InputEvent &event)
{
    switch (event.kind) {
    case InputKind::LeftMouseUp:
        // A release while a popup shows leaves the anchor where the popup was asked for.
        if (!m_state.popupShowing) {
            m_state.mouseAnchorX = event.x;
            m_state.mouseAnchorY = event.y;
        }
        break;
    case InputKind::RightMouseUp:
        onRightMouseUp(event);
        break;
    case InputKind::FlagsChanged:
        onFlagsChanged(event);
        break;
    case InputKind::KeyDown:
    case InputKind::KeyUp:
        onKey(event);
        break;
    }
}

void TriggerDetector::onRightMouseUp(const InputEvent &event)
{
    if (!m_state.popupShowing) {
        m_state.mouseAnchorX = event.x;
        m_state.mouseAnchorY = event.y;
    }
    // With no right double-click action, no clicks are counted at all, though the anchor above is
    // still updated.
    if (*m_settings.otherPopUp == 0)
        return;
    // Example: right releases at 5.00 s and 5.20 s. The first, more than 0.33 s after the one
    // before it, resets the count to 0. The second finds the count at 0 and completes the pair.
    if (event.time - m_state.rightClickTime > kDoubleTapWindow) {
        m_state.rightClickCount = 0;
    } else if (m_state.rightClickCount++ == 0) {
        // The second release of a pair.
        if (!m_state.popupShowing) {
            schedulePopup(kRightDoubleClickBit);
            m_state.rightClickCount = 0;
            m_state.triggerKey = kRightDoubleClickBit;
        } else if (isOn(settingRDblClickEdit)) {
            // Keeps further quick clicks from counting until a pause resets the chain.
            m_state.rightClickCount = -10;
            // The editor opens only when the right press landed on a popup entry.
            if (m_state.rightClickedItemTag != 0)
                m_requests.scheduleEditorOpen();
        }
    }
    // The time is stored on every release, so the window is measured from the previous click and a
    // quick chain keeps it open.
    m_state.rightClickTime = event.time;
}

void TriggerDetector::onFlagsChanged(const InputEvent &event)
{
    const std::uint64_t flags = event.flags & kDeviceModifierMask;
    // While any key or modifier is still down, the handler only records the modifiers. Only the
    // change that leaves nothing held is judged below.
    if (m_state.keysDown != 0 || flags != 0) {
        m_state.lastFlags = flags;
        m_state.heldFlags = flags;
        return;
    }
    // Every modifier is up and no key is held. A modifier that was part of a
    // chord releases with lastFlags already 0: that is no tap, and two quick
    // chords (Ctrl+C, Ctrl+V) are no double tap either.
    const std::uint64_t released = m_state.lastFlags;
    // Example: Ctrl pressed and released alone at 1.00 s and again at 1.20 s. The first release
    // resets tapCount to 0. The second finds tapCount at 0 and released equal to lastReleasedKeys,
    // so it pops up. A third quick tap finds tapCount at 1 and does nothing.
    if (event.time - m_state.lastReleaseTime > kDoubleTapWindow) {
        m_state.tapCount = 0;
    } else if (m_state.tapCount++ == 0 && released != 0 && released == m_state.lastReleasedKeys) {
        if (!m_state.popupShowing) {
            m_state.triggerKey = released;
            schedulePopup(released);
        } else if (isOn(settingPopCancel)) {
            // The gesture that opened the popup closes it. A different gesture closes it and pops
            // up a new one with its own bits.
            if (m_state.triggerKey == released) {
                m_requests.closePopup();
                m_requests.activateApp();
            } else {
                m_state.triggerKey = released;
                m_requests.closePopup();
                m_requests.activateApp();
                schedulePopup(released);
            }
        }
    }
    m_state.lastReleaseTime = event.time;
    m_state.lastReleasedKeys = released;
    m_state.lastFlags = 0;
    m_state.heldFlags = 0;
}

void TriggerDetector::onKey(const InputEvent &event)
{
    // keysDown only has to be zero or not for keyboardIsFree and onFlagsChanged, so one bit per
    // code modulo 32 is enough.
    const std::uint32_t keyBit = std::uint32_t(1) << (event.keyCode % 32);
    if (event.kind == InputKind::KeyDown) {
        m_state.lastFlags = 0;
        m_state.keysDown |= keyBit;
        // Ctrl+C and Ctrl+X, with Shift allowed as terminals use it; typed by
        // the user: Vorozo's own synthetic copy fetches a selection, which is
        // no copy of the user's.
        const bool copyKey = event.keyCode == kKeyC || event.keyCode == kKeyX;
        // Control and Alt/Super are tested on the flags sent with this key. Shift is in neither
        // mask, so it passes.
        if (copyKey && !event.ownInjection && (event.flags & kControlBits) && !(event.flags & kAltSuperBits)
            && !m_state.popupShowing)
            m_requests.scheduleCopyCapture();
    } else {
        m_state.keysDown &= ~keyBit;
        // Each release shifts the sequence left 16 bits, so the 64 bits hold exactly the last four
        // codes. The match fires only when the last four releases are P, O, L, P.
        m_state.keySequence = (m_state.keySequence << 16) | event.keyCode;
        if (m_state.keySequence == kPolpSequence) {
            // Four backspaces erase the four typed letters before the event with flags 3 is
            // posted.
            for (int i = 0; i < 4; ++i)
                m_requests.postKeystroke(0, kKeyBackSpace, 0);
            m_requests.postAppDefinedEvent(3);
            // Cleared so the same four releases cannot match a second time.
            m_state.keySequence = 0;
        }
    }
    // Escape on press or Return on release, while a popup shows, asks for the keyboard to go back
    // to the front application.
    if (m_state.popupShowing
        && ((event.kind == InputKind::KeyDown && event.keyCode == kKeyEscape)
            || (event.kind == InputKind::KeyUp && event.keyCode == kKeyReturn)))
        m_requests.activateFrontApp();
}

}  // namespace vorozo
