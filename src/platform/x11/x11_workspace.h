#pragma once
// The application in front on X11, from the window manager's
// _NET_ACTIVE_WINDOW, and activating applications through it (EWMH).
#include "platform/workspace.h"

#include <memory>

namespace vorozo {

class X11Workspace final : public Workspace {
public:
    // displayName "" means the display Qt uses, else $DISPLAY.
    explicit X11Workspace(const QString &displayName = QString());
    ~X11Workspace() override;

    bool start() override;
    RunningApp frontApplication() const override;
    void activate(qint64 pid, int options) override;
    bool openUrl(const QString &urlOrPath) override;

    QString error() const;
    // The application a top-level window belongs to; invalid when the
    // window is not an application's. For tests and diagnostics.
    RunningApp applicationOfWindow(unsigned long window);

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace vorozo
