#pragma once
// An input monitor for tests: they push the events themselves.
#include "platform/input_monitor.h"

namespace vorozo {

class FakeInputMonitor final : public InputMonitor {
public:
    bool start() override { return running = startResult; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    QString description() const override { return QStringLiteral("fake"); }
    QString error() const override { return startResult ? QString() : QStringLiteral("fake: start refused"); }

    // Delivers an event as the real monitor would, if started.
    void emitEvent(const InputEvent &event)
    {
        if (running && onEvent)
            onEvent(event);
    }

    bool startResult = true;
    bool running = false;
};

}  // namespace vorozo
