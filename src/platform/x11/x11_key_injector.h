#pragma once
// Synthetic keystrokes through XTEST: to the X server they look like typing
// on a keyboard, so they reach whatever window has the focus.
#include "platform/key_injector.h"

#include <memory>

struct _XDisplay;

namespace vorozo {

class X11KeyInjector final : public KeyInjector {
public:
    // Uses Qt's own X connection; when Qt is not on X11, a connection of its
    // own to displayName (or $DISPLAY when that is empty).
    explicit X11KeyInjector(const QString &displayName = QString());
    ~X11KeyInjector() override;

    bool isAvailable() const override;
    void postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags) override;
    // A ClientMessage "_VOROZO_APP_EVENT" to the root window; data.l[0] and
    // l[1] hold the low and high 32 bits of the flags.
    void postAppDefinedEvent(std::uint64_t flags) override;

private:
    _XDisplay *m_display = nullptr;
    bool m_ownDisplay = false;
    bool m_xtest = false;
};

}  // namespace vorozo
