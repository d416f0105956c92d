#include "app/app_delegate.h"

#include "app/app_resources.h"
#include "app/launch_settings.h"
#include "app/setting_tables.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>

namespace vorozo {

Q_LOGGING_CATEGORY(lcApp, "vorozo.app")
Q_LOGGING_CATEGORY(lcTrigger, "vorozo.trigger")

// Footer time of file notices: long enough to read a file name.
constexpr double kFileNoticeSeconds = 8.0;
// The settings are saved again this long after a wake.
constexpr int kWakeDelayMs = 10618;

AppDelegate::AppDelegate()
    : store([this] { return settings.dataDir; }),
      dataFolder(settings, store),
      detector({&settings.modPopUp, &settings.otherPopUp, &settings.settings}, *this)
{
    m_delayTimer.setSingleShot(true);
    connect(&m_delayTimer, &QTimer::timeout, this, &AppDelegate::delayWake);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    store.onNotice = [this](const QString &text) {
        window.setFooterTextFieldTimerClear(text, kFileNoticeSeconds);
    };

    platform = makeNativePlatform();
    frontApp = std::make_unique<FrontAppTracker>(*platform.workspace, kOwnBundleId, QCoreApplication::applicationPid());
    platform.workspace->onActivated = [this](const RunningApp &app) { frontApp->didActive(app); };
    watchForWake();

    loadSettingsAtLaunch(settings, dataFolder);

    frontApp->startWithSelf(QStringLiteral("Vorozo"), QCoreApplication::applicationFilePath());
    platform.workspace->start();
    pasteboard = std::make_unique<PasteboardAccess>(*platform.pasteboard);
    copyCapture = std::make_unique<CopyCapture>(*platform.pasteboard, store, [this] {
        ImportOptions options;
        options.shiftAlone = (detector.state.heldFlags & (kModShiftL | kModShiftR)) != 0
                             && (detector.state.heldFlags & ~std::uint64_t(kModShiftL | kModShiftR)) == 0;
        options.plistDragDrop = settings.isOn(settingPlistDragDrop);
        return options;
    });
    copyCapture->onCaptured = [](const QList<Record> &records) {
        qCInfo(lcTrigger) << "captured" << records.size() << "records into history";
    };
    installInputMonitor();
    window.show();
}

void AppDelegate::installInputMonitor()
{
    platform.input->onEvent = [this](const InputEvent &event) { detector.onEvent(event); };
    if (platform.input->start()) {
        qCInfo(lcApp).noquote() << "watching input with" << platform.input->description();
        return;
    }
    // Vorozo still edits and pastes from the command line without it.
    qCWarning(lcApp).noquote() << "no global trigger:" << platform.input->error();
}

void AppDelegate::watchForWake()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
}

void AppDelegate::receiveWake()
{
    m_delayTimer.start(kWakeDelayMs);
    detector.resetAfterWake();
}

void AppDelegate::delayWake()
{
    settings.settingSave();
}

void AppDelegate::popupMenuBuild()
{
    qCInfo(lcTrigger).noquote() << QStringLiteral("popup requested: action 0x%1, front %2")
                                       .arg(detector.state.popupAction, 2, 16, QLatin1Char('0'))
                                       .arg(frontApp->state.frontBundleID);
}

void AppDelegate::StartEditor()
{
    qCInfo(lcTrigger) << "editor requested for item" << detector.state.rightClickedItemTag;
}

void AppDelegate::schedulePopup()
{
    QTimer::singleShot(0, this, &AppDelegate::popupMenuBuild);
}

void AppDelegate::scheduleCopyCapture()
{
    QTimer::singleShot(int(kCopyCaptureDelay * 1000), this, [this] { copyCapture->StartCmdCX(); });
}

void AppDelegate::scheduleEditorOpen()
{
    QTimer::singleShot(0, this, &AppDelegate::StartEditor);
}

void AppDelegate::menuCancelTracking()
{
}

void AppDelegate::activateApp()
{
    frontApp->ActivateApp();
}

void AppDelegate::activateFrontApp()
{
    frontApp->activateFrontApp();
}

void AppDelegate::postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags)
{
    platform.keys->postKeystroke(downFlags, keyCode, upFlags);
}

void AppDelegate::postAppDefinedEvent(std::uint64_t flags)
{
    platform.keys->postAppDefinedEvent(flags);
}

} // namespace vorozo
