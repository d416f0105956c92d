#pragma once
// Watches the whole session's keyboard and mouse on X11 without taking any
// event away: XInput 2 raw events on the root window, or, on servers without
// XInput 2, the RECORD extension. Events are read on the main thread through
// a socket notifier on a connection of our own.
#include "platform/input_monitor.h"
#include "platform/x11/x11_injected_keys.h"

#include <memory>

namespace vorozo {

class X11InputMonitor final : public InputMonitor {
public:
    enum class Mechanism { Automatic, XInput2, Record };

    // displayName "" means the display Qt uses, else $DISPLAY. Automatic
    // prefers XInput 2 and falls back to RECORD. Key events found in
    // `injected` (the key injector's) arrive marked as Vorozo's own.
    explicit X11InputMonitor(const QString &displayName = QString(), Mechanism mechanism = Mechanism::Automatic,
                             std::shared_ptr<x11::InjectedKeys> injected = nullptr);
    ~X11InputMonitor() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override;
    QString description() const override;
    QString error() const override;

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace vorozo
