#pragma once
// Synthetic keystrokes through XTEST: to the X server they look like typing
// on a keyboard, so they reach whatever window has the focus.
#include "platform/key_injector.h"
#include "platform/x11/x11_injected_keys.h"

#include <memory>

struct _XDisplay;

namespace vorozo {

class X11KeyInjector final : public KeyInjector {
public:
    // Uses Qt's own X connection; when Qt is not on X11, a connection of its
    // own to displayName (or $DISPLAY when that is empty). Every key event it
    // posts is noted in `injected` first, for the input monitor.
    explicit X11KeyInjector(const QString &displayName = QString(),
                            std::shared_ptr<x11::InjectedKeys> injected = nullptr);
    ~X11KeyInjector() override;

    bool isAvailable() const override;
    void postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags) override;
    // A ClientMessage "_VOROZO_APP_EVENT" to the root window; data.l[0] and
    // l[1] hold the low and high 32 bits of the flags.
    void postAppDefinedEvent(std::uint64_t flags) override;

private:
    void fakeKey(unsigned keycode, bool press);

    _XDisplay *m_display = nullptr;
    std::shared_ptr<x11::InjectedKeys> m_injected;
    bool m_ownDisplay = false;
    bool m_xtest = false;
};

}  // namespace vorozo
