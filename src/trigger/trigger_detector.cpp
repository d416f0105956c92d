#include "trigger/trigger_detector.h"

#include "core/setting_tables.h"
#include "platform/key_injector.h"

namespace vorozo {

namespace {

constexpr std::uint64_t kControlBits = kModControlL | kModControlR;
constexpr std::uint64_t kAltSuperBits = kModAltL | kModAltR | kModSuperL | kModSuperR;

} // namespace

std::uint64_t TriggerDetector::actionFor(std::uint64_t keyBits) const
{
    std::uint64_t action = 0;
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
    state.popupAction = actionFor(keyBits);
    m_requests.schedulePopup();
}

void TriggerDetector::resetAfterWake()
{
    state.heldFlags = 0;
    state.triggerKey = 0;
}

void TriggerDetector::onEvent(const InputEvent &event)
{
    switch (event.kind) {
    case InputKind::LeftMouseUp:
        if (!state.popupShowing) {
            state.mouseAnchorX = event.x;
            state.mouseAnchorY = event.y;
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
    if (!state.popupShowing) {
        state.mouseAnchorX = event.x;
        state.mouseAnchorY = event.y;
    }
    if (*m_settings.otherPopUp == 0)
        return;
    if (event.time - state.rightClickTime > kDoubleTapWindow) {
        state.rightClickCount = 0;
    } else if (state.rightClickCount++ == 0) {
        // The second release of a pair.
        if (!state.popupShowing) {
            schedulePopup(kRightDoubleClickBit);
            state.rightClickCount = 0;
            state.triggerKey = kRightDoubleClickBit;
        } else if (isOn(settingRDblClickEdit)) {
            // Keeps further quick clicks from counting until a pause resets the chain.
            state.rightClickCount = -10;
            if (state.rightClickedItemTag != 0)
                m_requests.scheduleEditorOpen();
        }
    }
    state.rightClickTime = event.time;
}

void TriggerDetector::onFlagsChanged(const InputEvent &event)
{
    const std::uint64_t flags = event.flags & kDeviceModifierMask;
    if (state.keysDown != 0 || flags != 0) {
        state.lastFlags = flags;
        state.heldFlags = flags;
        return;
    }
    // Every modifier is up and no key is held. A modifier that was part of a
    // chord releases with lastFlags already 0: that is no tap, and two quick
    // chords (Ctrl+C, Ctrl+V) are no double tap either.
    const std::uint64_t released = state.lastFlags;
    if (event.time - state.lastReleaseTime > kDoubleTapWindow) {
        state.tapCount = 0;
    } else if (state.tapCount++ == 0 && released != 0 && released == state.lastReleasedKeys) {
        if (!state.popupShowing) {
            state.triggerKey = released;
            schedulePopup(released);
        } else if (isOn(settingPopCancel)) {
            if (state.triggerKey == released) {
                m_requests.closePopup();
                m_requests.activateApp();
            } else {
                state.triggerKey = released;
                m_requests.closePopup();
                m_requests.activateApp();
                schedulePopup(released);
            }
        }
    }
    state.lastReleaseTime = event.time;
    state.lastReleasedKeys = released;
    state.lastFlags = 0;
    state.heldFlags = 0;
}

void TriggerDetector::onKey(const InputEvent &event)
{
    const std::uint32_t keyBit = std::uint32_t(1) << (event.keyCode % 32);
    if (event.kind == InputKind::KeyDown) {
        state.lastFlags = 0;
        state.keysDown |= keyBit;
        // Ctrl+C and Ctrl+X, with Shift allowed as terminals use it.
        const bool copyKey = event.keyCode == kKeyC || event.keyCode == kKeyX;
        if (copyKey && (event.flags & kControlBits) && !(event.flags & kAltSuperBits) && !state.popupShowing)
            m_requests.scheduleCopyCapture();
    } else {
        state.keysDown &= ~keyBit;
        state.keySequence = (state.keySequence << 8) | (event.keyCode & 0xff);
        if (std::uint32_t(state.keySequence) == kPolpSequence) {
            for (int i = 0; i < 4; ++i)
                m_requests.postKeystroke(0, kKeyBackSpace, 0);
            m_requests.postAppDefinedEvent(3);
            state.keySequence = 0;
        }
    }
    if (state.popupShowing
        && ((event.kind == InputKind::KeyDown && event.keyCode == kKeyEscape)
            || (event.kind == InputKind::KeyUp && event.keyCode == kKeyReturn)))
        m_requests.activateFrontApp();
}

} // namespace vorozo
