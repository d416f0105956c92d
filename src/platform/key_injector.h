#pragma once
// Synthetic keystrokes into whatever application has the keyboard.
#include "platform/input_event.h"

#include <QString>

#include <cstdint>

namespace vorozo {

// Flag of a keystroke that holds the shortcut modifier (Control here).
inline constexpr std::uint64_t kShortcutFlag = 0x100000;

class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    virtual bool isAvailable() const = 0;
    // One key press and release; flags name the modifiers held on the way
    // down and on the way up (kShortcutFlag for Control, device bits for the
    // others). Keys the user still holds are not released.
    virtual void postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags) = 0;
    // An event of Vorozo's own that carries only its flags.
    virtual void postAppDefinedEvent(std::uint64_t flags) = 0;
};

}  // namespace vorozo
