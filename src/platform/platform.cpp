#include "platform/platform.h"

#include "platform/x11/x11_input_monitor.h"
#include "platform/x11/x11_key_injector.h"
#include "platform/x11/x11_pasteboard.h"
#include "platform/x11/x11_workspace.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace vorozo {

namespace {

QString unsupportedReason()
{
    return QStringLiteral("Vorozo watches the keyboard and mouse only on X11, and Qt runs on \"%1\" here; "
                          "in a Wayland session start it with QT_QPA_PLATFORM=xcb (XWayland).")
        .arg(QGuiApplication::platformName());
}

class UnavailableInputMonitor final : public InputMonitor {
public:
    bool start() override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
    QString description() const override { return unsupportedReason(); }
    QString error() const override { return unsupportedReason(); }
};

class UnavailableKeyInjector final : public KeyInjector {
public:
    bool isAvailable() const override { return false; }
    void postKeystroke(std::uint64_t, std::uint16_t, std::uint64_t) override {}
    void postAppDefinedEvent(std::uint64_t) override {}
};

class UnavailableWorkspace final : public Workspace {
public:
    bool start() override { return false; }
    RunningApp frontApplication() const override { return RunningApp(); }
    void activate(qint64, int) override {}
    bool openUrl(const QString &urlOrPath) override
    {
        const QUrl url = QUrl::fromUserInput(urlOrPath, QString(), QUrl::AssumeLocalFile);
        return QDesktopServices::openUrl(url);
    }
};

}  // namespace

Platform makeNativePlatform()
{
    Platform platform;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // What the injector posts, the monitor reports as Vorozo's own.
        auto injected = std::make_shared<x11::InjectedKeys>();
        platform.input = std::make_unique<X11InputMonitor>(QString(), X11InputMonitor::Mechanism::Automatic, injected);
        platform.keys = std::make_unique<X11KeyInjector>(QString(), injected);
        platform.workspace = std::make_unique<X11Workspace>();
    } else {
        platform.input = std::make_unique<UnavailableInputMonitor>();
        platform.keys = std::make_unique<UnavailableKeyInjector>();
        platform.workspace = std::make_unique<UnavailableWorkspace>();
    }
    platform.pasteboard = std::make_unique<X11Pasteboard>();
    return platform;
}

}  // namespace vorozo
