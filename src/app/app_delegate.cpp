#include "app/app_delegate.h"

#include "library/bundled_resources.h"
#include "app/launch_settings.h"
#include "core/setting_tables.h"
#include "editor/application_selector.h"

#include "app/cli_add.h"
#include "app/cli_popup.h"
#include "core/php_version.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QSettings>

namespace vorozo {

Q_LOGGING_CATEGORY(lcApp, "vorozo.app")
Q_LOGGING_CATEGORY(lcTrigger, "vorozo.trigger")

// Footer time of file notices: long enough to read a file name.
constexpr double kFileNoticeSeconds = 8.0;
// The settings are saved again this long after a wake.
constexpr int kWakeDelayMs = 10618;
// The launch check runs this long after start, and this long after a
// trigger choice that includes the history.
constexpr int kLaunchCheckDelayMs = 618;
constexpr int kHistoryChoiceCheckDelayMs = 118;
// Once start-up has settled, the popup is prepared unseen (fonts, sizes).
constexpr int kPopupWarmUpDelayMs = 1500;

AppDelegate::AppDelegate()
    : store([this] { return settings.dataDir; }),
      dataFolder(settings, store),
      detector({&settings.modPopUp, &settings.otherPopUp, &settings.settings}, *this)
{
    m_delayTimer.setSingleShot(true);
    connect(&m_delayTimer, &QTimer::timeout, this, &AppDelegate::delayWake);
    m_alertTimer.setSingleShot(true);
    connect(&m_alertTimer, &QTimer::timeout, this, &AppDelegate::runLaunchCheck);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    store.onNotice = [this](const QString &text) {
        window.showFooter(text, kFileNoticeSeconds);
    };

    platform = makeNativePlatform();
    frontApp = std::make_unique<FrontAppTracker>(*platform.workspace, kOwnBundleId, QCoreApplication::applicationPid());
    platform.workspace->onActivated = [this](const RunningApp &app) { frontApp->applicationActivated(app); };
    watchForWake();

    buildShell();
    loadSettingsAtLaunch(settings, dataFolder);
    settingView->showSettings();
    settingView->settingInterfaceUpdate();
    dataFolder.exists();  // the button tells when the folder is missing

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
    buildPopupAndPaste();
    buildSelectorAndServices();
    buildEditor();
    installInputMonitor();

    showAppInfo();
    m_alertTimer.start(kLaunchCheckDelayMs);
    QTimer::singleShot(kPopupWarmUpDelayMs, this, [this] { popup->warmUp(); });
    if (!settings.isOn(settingLaunchCloseWindow))
        window.show();
    window.setEditorWindowSize(window.size());
}

// --- application shell ---

void AppDelegate::buildShell()
{
    window.showPane(MainWindow::EditorView);
    settingView = new SettingsView(settings);
    window.setSettingView(settingView);
    connect(settingView, &SettingsView::historyChosen, this, [this] { m_alertTimer.start(kHistoryChoiceCheckDelayMs); });
    connect(settingView, &SettingsView::dataFolderButtonClicked, this,
            [this] { dataFolder.chooseDataFolder(folderChooser); });
    connect(settingView, &SettingsView::saveFailed, this, [this] {
        window.showFooter(QStringLiteral("設定を保存できませんでした（%1）。").arg(QSettings().fileName()),
                                            kFileNoticeSeconds);
    });
    dataFolder.showButtonTitle = [this](const QString &title) { settingView->setDataFolderButtonTitle(title); };
    dataFolder.activateApp = [this] { frontApp->reactivateVorozoIfLastActive(); };

    alerts = std::make_unique<Alerts>(window, settings, dataFolder, folderChooser);
    alerts->activateVorozo = [this] { frontApp->activateVorozo(); };
    alerts->showAccessibilityText = [this](const QString &text) { settingView->setAccessibilityText(text); };
    alerts->quit = [] { QCoreApplication::quit(); };

    tray = TrayIcon::createIfAvailable([this] { showMainWindow(); }, [] { QCoreApplication::quit(); });
    if (tray)
        QApplication::setQuitOnLastWindowClosed(false);
}

void AppDelegate::showAppInfo()
{
    settingView->setVersionText(Settings::currentVersion());
    readPhpVersion(settingView, [this](const PhpVersionResult &php) {
        switch (php.status) {
        case PhpVersionResult::Ok:
            settingView->setPhpVersionText(php.output);
            break;
        case PhpVersionResult::Missing:
            settingView->setPhpVersionText(
                QStringLiteral("%1 がありません。PHPのスクリプトは実行できません（php-cli をインストールしてください）。")
                    .arg(php.output));
            break;
        case PhpVersionResult::Failed:
            settingView->setPhpVersionText(QStringLiteral("php -v が失敗しました：%1").arg(php.output));
            break;
        case PhpVersionResult::TimedOut:
            settingView->setPhpVersionText(QStringLiteral("php -v が応答しません。"));
            break;
        }
    });
}

void AppDelegate::listenForRequests(SingleInstance &instance)
{
    instance.setHandler(QStringLiteral("show"), [this](const QString &) {
        showMainWindow();
        return InstanceReply::success();
    });
    instance.setHandler(QStringLiteral("popup"), [this](const QString &args) {
        // Later, from the event loop: the popup runs a loop of its own and
        // the caller waits for the reply.
        return popupRequest(args, settings.modPopUp, [this](std::uint64_t action) {
            QTimer::singleShot(0, this, [this, action] { requestPopup(action); });
        });
    });
    instance.setHandler(QStringLiteral("add"), [this](const QString &args) {
        return addRequest(args, [this](AddTarget target, const QString &text) {
            if (!services)
                return IntakeResult{false, QStringLiteral("Vorozo is still starting; try again")};
            return target == AddTarget::Common ? services->serviceAddToCommon(text) : services->serviceAddToThisApp(text);
        });
    });
    instance.setHandler(QStringLiteral("quit"), [](const QString &) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return InstanceReply::success();
    });
    if (instance.isListening())
        QApplication::setQuitOnLastWindowClosed(false);
}

void AppDelegate::requestPopup(std::uint64_t action)
{
    detector.state.popupAction = action;
    showPopup();
}

void AppDelegate::showMainWindow()
{
    window.applicationShouldHandleReopen();
    if (frontApp)
        frontApp->activateVorozo();
}

void AppDelegate::runLaunchCheck()
{
    LaunchCheckInput input;
    // Only the check at launch keeps quiet on the first run; a later choice
    // of the history is told at once.
    input.firstRun = settings.firstRun && !m_launchCheckDone;
    m_launchCheckDone = true;
    input.dataFolderExists = dataFolder.exists();
    input.inputMonitorRunning = platform.input && platform.input->isRunning();
    input.inputMonitorError = platform.input ? platform.input->error() : QString();
    input.useClipHist = settings.isUseClipHist();
    input.session = currentSessionKind();
    input.qtPlatform = QGuiApplication::platformName();
    const LaunchCheckDecision decision = decideLaunchCheck(input);
    QStringList shown;
    if (decision.dataFolderAlert)
        shown << QStringLiteral("data folder alert");
    if (decision.notTrustedAlert)
        shown << QStringLiteral("input alert");
    if (!decision.footer.isEmpty())
        shown << QStringLiteral("input footer");
    qCInfo(lcApp).noquote() << "launch check:" << (input.inputMonitorRunning ? "input watched," : "input not watched,")
                            << (shown.isEmpty() ? QStringLiteral("nothing to tell") : shown.join(QStringLiteral(", ")));
    alerts->showLaunchCheck(decision);
}

void AppDelegate::showAlert(const QString &message, const QString &informative, int code)
{
    alerts->showAlert(message, informative, code);
}

// --- end of application shell ---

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

void AppDelegate::buildPopupAndPaste()
{
    scripts = std::make_unique<ScriptRunner>();
    pasteSender = std::make_unique<PasteSender>(*platform.pasteboard, *platform.keys, [this] {
        // The keyboard is the target's again and no key of the user is down.
        return !detector.state.popupShowing && detector.state.keysDown == 0 && detector.state.heldFlags == 0;
    });

    PopupHost host;
    host.settings = &settings;
    host.store = &store;
    host.trigger = &detector.state;
    host.frontApp = [this] { return frontApp->state; };
    host.ownBundleId = kOwnBundleId;
    host.dataFolderExists = [this] { return dataFolder.exists(); };
    host.readPasteboardText = [this] { return pasteboard->readText(); };
    host.runTitleScript = [this](const Record &record) {
        const PopupContext &context = popup->context();
        return scripts->runPhpScript(record, context.popupSelectedText,
                                                                      context.popupClipboardText, false);
    };
    host.activateApp = [this] { frontApp->reactivateVorozoIfLastActive(); };
    host.onAlertMissingDataFolder = [this](const QString &message, const QString &informative) {
        showAlert(message, informative, 2);
    };
    host.onEditorAction = [this](const EditorRequest &request) {
        if (request.close) {
            frontApp->activatePreviousApp();
            window.close();
            return;
        }
        editor->showMenuFile(request.bundleId, {}, true);
    };
    host.editorBundleId = [this]() -> std::optional<QString> {
        const QString shown = window.selector->selectedBundleId();
        return shown.isEmpty() ? std::nullopt : std::optional<QString>(shown);
    };
    host.onChosen = [this](QAction *action) { paster->maPaste(action); };
    host.onWillShow = [this] { paster->popupWillShow(); };
    host.onHeaderDoubleClick = [this](const Record &header) { paster->openHeaderInEditor(header); };
    popup = std::make_unique<PopupController>(std::move(host));

    SelectionFetch::Hooks hooks;
    hooks.changeCount = [this] { return pasteboard->changeCount(); };
    hooks.clipboardText = [this] { return pasteboard->readText(); };
    hooks.postCopy = [this] { platform.keys->postKeystroke(kShortcutFlag, kKeyC, 0); };
    selectionFetch = std::make_unique<SelectionFetch>(hooks, popup->context().popupClipboardText, *scripts);

    PasteHost pasteHost;
    pasteHost.settings = &settings;
    pasteHost.store = &store;
    pasteHost.trigger = &detector.state;
    pasteHost.context = &popup->context();
    pasteHost.sender = pasteSender.get();
    pasteHost.scripts = scripts.get();
    pasteHost.selectionFetch = selectionFetch.get();
    pasteHost.activateApp = [this] { frontApp->reactivateVorozoIfLastActive(); };
    pasteHost.openUrl = [this](const QString &urlOrPath) { return platform.workspace->openUrl(urlOrPath); };
    pasteHost.cancelPopup = [this] { popup->closePopup(); };
    pasteHost.showInEditor = [this](const QString &bundleId, const std::vector<int> &path, bool orderFront) {
        qCInfo(lcTrigger).noquote() << "editor requested for" << bundleId;
        // A header row names a whole file, which may be new to the selector.
        if (path.empty())
            rebuildSelector();
        editor->showMenuFile(bundleId, path, orderFront);
    };
    pasteHost.popoverIsEditing = [this] { return editor && editor->popover().popoverIsEditing(); };
    paster = std::make_unique<PasteDispatcher>(std::move(pasteHost));

    scripts->onPasteOutput = [this](const QString &output) { paster->pasteText(output); };
    scripts->onError = [this](const QString &message) {
        paster->pasteBusy = false;
        window.showFooter(message, kFileNoticeSeconds);
    };
}

void AppDelegate::buildSelectorAndServices()
{
    selectorBuilder = std::make_unique<SelectorMenuBuilder>(store, [this] { return settings.isOn(settingPlistAutoDelete); });
    intakeHooks.dataFolderExists = [this] { return dataFolder.exists(); };
    intakeHooks.rebuildSelector = [this] { rebuildSelector(); };
    intakeHooks.setMenuFile = [this](const QString &bundleId, bool orderFront) {
        editor->columns().setMenuFile(bundleId, orderFront);
    };
    intakeHooks.selectRow = [this](int row) {
        editor->columns().column(0).selectRow(row);
        editor->columns().reloadColumns();
    };
    intakeHooks.popoverIsShown = [this] { return editor->popoverIsShown(); };
    services = std::make_unique<ServicesIntake>(store, [this] { return frontApp->state; }, &intakeHooks);
    connect(window.selector, &ApplicationSelector::entrySelected, this, [this](const Record &entry) {
        editor->columns().setMenuFile(entry.bundleId(), false);
    });
    rebuildSelector();
}

void AppDelegate::buildEditor()
{
    EditorWindowParts parts;
    parts.window = &window;
    parts.store = &store;
    parts.settings = &settings;
    parts.dataFolder = &dataFolder;
    parts.pasteboard = platform.pasteboard.get();
    parts.popover.settings = &settings;
    parts.popover.scripts = scripts.get();
    parts.popover.clipboardText = [this] { return pasteboard->readText(); };
    parts.popover.context = &popup->context();
    parts.popover.pasteBusy = [this] { return paster->pasteBusy; };
    parts.frontAppRoot = [this] {
        const FrontAppState &front = frontApp->state;
        return makeAppRootRecord(front.frontName, front.frontAppPath, front.frontBundleId);
    };
    parts.activateVorozo = [this] { frontApp->activateVorozo(); };
    parts.rebuildSelector = [this] { rebuildSelector(); };
    editor = std::make_unique<EditorWindow>(std::move(parts));
    // Shown without bringing the window forward; launch decides about the window.
    editor->columns().setMenuFile(kCommonName, false);
    // A data folder chosen or created: its files are listed and `common` shown.
    dataFolder.didChooseFolder = [this] {
        rebuildSelector();
        editor->columns().setMenuFile(kCommonName, false);
    };
}

void AppDelegate::rebuildSelector()
{
    window.selector->setMenuEntries(selectorBuilder->rebuildSelectorMenu(frontApp->state));
}

void AppDelegate::showPopup()
{
    qCInfo(lcTrigger).noquote() << QStringLiteral("popup requested: action 0x%1, front %2")
                                       .arg(detector.state.popupAction, 2, 16, QLatin1Char('0'))
                                       .arg(frontApp->state.frontBundleId);
    popup->showPopup();
}

void AppDelegate::StartEditor()
{
    paster->StartEditor(detector.state.rightClickedItemTag);
}

void AppDelegate::schedulePopup()
{
    QTimer::singleShot(0, this, &AppDelegate::showPopup);
}

void AppDelegate::scheduleCopyCapture()
{
    QTimer::singleShot(int(kCopyCaptureDelay * 1000), this, [this] { copyCapture->captureCopy(); });
}

void AppDelegate::scheduleEditorOpen()
{
    QTimer::singleShot(0, this, &AppDelegate::StartEditor);
}

void AppDelegate::closePopup()
{
    popup->closePopup();
}

void AppDelegate::activateApp()
{
    frontApp->reactivateVorozoIfLastActive();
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
