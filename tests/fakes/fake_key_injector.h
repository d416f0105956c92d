#pragma once
// A key injector for tests: records what would have been typed.
#include "platform/key_injector.h"

#include <functional>
#include <vector>

namespace vorozo {

class FakeKeyInjector final : public KeyInjector {
public:
    struct Keystroke {
        std::uint64_t downFlags = 0;
        std::uint16_t keyCode = 0;
        std::uint64_t upFlags = 0;
        bool operator==(const Keystroke &) const = default;
    };

    bool isAvailable() const override { return available; }
    void postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags) override
    {
        keystrokes.push_back({downFlags, keyCode, upFlags});
        if (onKeystroke)
            onKeystroke(keystrokes.back());
    }
    void postAppDefinedEvent(std::uint64_t flags) override { appEvents.push_back(flags); }

    bool available = true;
    std::vector<Keystroke> keystrokes;
    std::vector<std::uint64_t> appEvents;
    // Lets a test play the application that receives the keystroke (say,
    // paste on Ctrl+V).
    std::function<void(const Keystroke &)> onKeystroke;
};

}  // namespace vorozo
