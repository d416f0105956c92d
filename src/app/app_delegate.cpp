/*
 * AppDelegate builds the resident program at launch and connects its parts through callbacks and
 * Qt signals. The constructor sets up the settings, store, data folder, trigger detector, timers
 * and quit hooks. applicationDidFinishLaunching then builds the remaining parts in a fixed order:
 * platform, front-app tracker, shell, popup and paste, input monitor, selector, editor, services.
 * Later parts capture pointers to earlier ones, so that order must hold. AppDelegate also serves
 * as the trigger detector's TriggerRequests, turning gestures into popups, copy captures, editor
 * opens and posted keystrokes.
 */
#include "app/app_delegate.h"

#include "app/launch_settings.h"
#include "core/setting_tables.h"
#include "editor/application_selector.h"
#include "library/bundled_resources.h"

#include "app/cli_add.h"
#include "app/cli_popup.h"
#include "app/log_lines.h"
#include "core/php_version.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QSettings>
#include <QSystemTrayIcon>

#include <malloc.h>

namespace vorozo {

// lcApp records launch, quit and notice lines, and lcTrigger records what the trigger and paste
// path decided (front app, captures, popups, paste keystrokes), so either can be filtered on its
// own.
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

// Members are initialized in declaration order, so m_settings exists before the store's lambda
// reads it. The store asks for dataDir on every call, so a changed folder is seen without
// rebuilding the store. The data folder's callback dereferences m_frontApp, which is only created
// in applicationDidFinishLaunching.
AppDelegate::AppDelegate()
    : m_store([this] { return m_settings.dataDir; }),
      m_dataFolder(m_settings, m_store, [this] { m_frontApp->reactivateVorozoIfLastActive(); }),
      m_detector({&m_settings.modPopUp, &m_settings.otherPopUp, &m_settings.settings}, *this)
{
    // Single-shot, so each wake leads to one delayed save, and a second wake restarts the wait.
    m_wakeTimer.setSingleShot(true);
    connect(&m_wakeTimer, &QTimer::timeout, this, &AppDelegate::saveSettingsAfterWake);
    // A restart while the check is pending replaces the pending timeout, so only one check runs.
    m_alertTimer.setSingleShot(true);
    connect(&m_alertTimer, &QTimer::timeout, this, &AppDelegate::runLaunchCheck);
    // A logout, kill or Ctrl+C quits like Quit, and the session manager's
    // request to save comes first.
    connect(&m_quitSignals, &QuitSignals::quitRequested, this, &AppDelegate::quitKeepingEdits);
    // commitDataRequest exists only on QGuiApplication; under a plain QCoreApplication the cast
    // yields null and no session-save hook is installed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this] {
            // The editor is built late in launch, so a session save before then has nothing to
            // save.
            if (m_editor)
                m_editor->saveOpenEdits();
        });
    }
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // Notices from the store go through tellUser, which falls back to the footer until m_notices
    // is built.
    m_store.onNotice = [this](const QString &text) { tellUser(text); };

    m_platform = makeNativePlatform();
    // The tracker needs the platform's workspace, so makeNativePlatform must come first.
    m_frontApp =
        std::make_unique<FrontAppTracker>(*m_platform.workspace, kOwnBundleId, QCoreApplication::applicationPid());
    m_platform.workspace->onActivated = [this](const RunningApp &app) { m_frontApp->applicationActivated(app); };
    watchForWake();

    buildShell();
    // The shell is built before settings load; the settings view holds a reference to m_settings
    // and is refreshed from it just below.
    loadSettingsAtLaunch(m_settings, m_dataFolder);
    // Parsed only after the settings are loaded, because the rules come from m_settings.pasteKeys.
    loadPasteKeyRules();
    if (!m_settings.dataDirProblem.isEmpty())
        qCWarning(lcApp).noquote() << m_settings.dataDirProblem;
    m_settingsView->showSettings();
    m_settingsView->settingInterfaceUpdate();
    m_dataFolder.exists();  // the button tells when the folder is missing

    m_frontApp->startWithSelf(QStringLiteral("Vorozo"), QCoreApplication::applicationFilePath());
    // The desktop's active window names the application in front; the
    // workspace reports only later changes.
    if (m_platform.workspace->start())
        m_frontApp->startWithFront(m_platform.workspace->frontApplication());
    qCInfo(lcTrigger).noquote() << logline::frontAtLaunch(m_frontApp->state.frontBundleId);
    m_pasteboard = std::make_unique<PasteboardAccess>(*m_platform.pasteboard);
    // The options lambda runs on each capture, so it sees the Shift state and plist setting at
    // that moment, not at launch.
    m_copyCapture = std::make_unique<CopyCapture>(*m_platform.pasteboard, m_store, [this] {
        ImportOptions options;
        options.shiftAlone = m_detector.onlyShiftHeld();
        options.plistDragDrop = m_settings.isOn(settingPlistDragDrop);
        return options;
    });
    connect(m_copyCapture.get(), &CopyCapture::captured, this,
            [](const QList<Record> &records, CopyCapture::Moment moment) {
                qCInfo(lcTrigger).noquote()
                    << logline::captured(records.size(), moment == CopyCapture::Moment::OnChange);
            });
    // Must precede buildEditor, whose parts use m_scripts, m_popup's context and m_paster.
    buildPopupAndPaste();
    // The keyboard is watched before the editor is built, which takes long
    // with large menu files: keys typed meanwhile wait in the queue for the
    // event loop instead of going unseen.
    installInputMonitor();
    // The selector's entrySelected handler uses m_editor, built on the next line; only a selection
    // after launch reaches it.
    buildSelector();
    buildEditor();
    // Last, because the intake takes the editor pointer; until then "add" requests are refused.
    buildServices();

    showAppInfo();
    // The launch check waits 618 ms so the event loop and window are running before any alert.
    m_alertTimer.start(kLaunchCheckDelayMs);
    // With this as the context object, the warm-up is dropped if the delegate is destroyed first.
    QTimer::singleShot(kPopupWarmUpDelayMs, this, [this] {
        m_popup->warmUp();
        // PHP snippets and title scripts from now on run in a PHP already started.
        m_scripts->keepPhpWarm();
        // What start-up and the warm-up freed goes back to the system, rather
        // than stay with the resident program for good.
        ::malloc_trim(0);
    });
    // With settingLaunchCloseWindow on, Vorozo starts with its window hidden.
    if (!m_settings.isOn(settingLaunchCloseWindow))
        m_window.show();
    // Records the size even while the window stays hidden.
    m_window.setEditorWindowSize(m_window.size());
}

// --- application shell ---

void AppDelegate::buildShell()
{
    m_window.showPane(MainWindow::EditorView);
    m_settingsView = new SettingsView(m_settings);
    m_window.setSettingView(m_settingsView);
    // After launch m_launchCheckDone is already true, so this check, 118 ms later, reports at once
    // even on a first run.
    connect(m_settingsView, &SettingsView::historyChosen, this,
            [this] { m_alertTimer.start(kHistoryChoiceCheckDelayMs); });
    connect(m_settingsView, &SettingsView::dataFolderButtonClicked, this,
            [this] { m_dataFolder.chooseDataFolder(m_folderChooser); });
    connect(m_settingsView, &SettingsView::saveFailed, this, [this] {
        // QSettings().fileName() names the settings file that could not be written.
        m_window.showFooter(QStringLiteral("設定を保存できませんでした（%1）。").arg(QSettings().fileName()),
                            kFileNoticeSeconds);
    });
    connect(m_settingsView, &SettingsView::loginAutostartFailed, this, [this](const QString &why) {
        m_window.showFooter(QStringLiteral("ログイン時の起動を変更できませんでした（%1）。").arg(why),
                            kFileNoticeSeconds);
    });
    connect(&m_dataFolder, &DataFolder::buttonTitleRefreshed, m_settingsView, &SettingsView::setDataFolderButtonTitle);
    connect(m_settingsView, &SettingsView::pasteKeysChanged, this, &AppDelegate::loadPasteKeyRules);

    // Alerts gets one callback to bring Vorozo forward and another to quit from an alert.
    m_alerts = std::make_unique<Alerts>(
        m_window, m_settings, m_dataFolder, m_folderChooser, [this] { m_frontApp->activateVorozo(); },
        [] { QCoreApplication::quit(); });
    connect(m_alerts.get(), &Alerts::accessibilityTextDecided, m_settingsView, &SettingsView::setAccessibilityText);

    // Null without a system tray. With one, closing the last window leaves Vorozo running.
    m_tray = TrayIcon::createIfAvailable([this] { showMainWindow(); }, [this] { quitKeepingEdits(); });
    if (m_tray)
        QApplication::setQuitOnLastWindowClosed(false);

    NoticeOutlets outlets;
    outlets.footer = [this](const QString &text, double seconds) { m_window.showFooter(text, seconds); };
    // A minimized window counts as not shown, as a hidden one does.
    outlets.windowShown = [this] { return m_window.isVisible() && !m_window.isMinimized(); };
    // Without a tray, trayMessage stays empty.
    if (m_tray)
        outlets.trayMessage = [this](const QString &title, const QString &text) {
            m_tray->icon()->showMessage(title, text);
        };
    m_notices = std::make_unique<UserNotices>(std::move(outlets), m_notifier);
}

// Before m_notices exists, the message goes only to the footer.
void AppDelegate::tellUser(const QString &text)
{
    if (m_notices)
        m_notices->tell(text, kFileNoticeSeconds);
    else
        m_window.showFooter(text, kFileNoticeSeconds);
}

void AppDelegate::showAppInfo()
{
    m_settingsView->setVersionText(Settings::currentVersion());
    // The PHP version is read with the settings view as context, and each of the four statuses
    // gets its own text.
    readPhpVersion(m_settingsView, [this](const PhpVersionResult &php) {
        switch (php.status) {
        case PhpVersionResult::Ok:
            m_settingsView->setPhpVersionText(php.output);
            break;
        case PhpVersionResult::Missing:
            m_settingsView->setPhpVersionText(
                QStringLiteral(
                    "%1 がありません。PHPのスクリプトは実行できません（php-cli をインストールしてください）。")
                    .arg(php.output));
            break;
        case PhpVersionResult::Failed:
            m_settingsView->setPhpVersionText(QStringLiteral("php -v が失敗しました：%1").arg(php.output));
            break;
        case PhpVersionResult::TimedOut:
            m_settingsView->setPhpVersionText(QStringLiteral("php -v が応答しません。"));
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
    // The reply comes from popupRequest, which parses the action bits against m_settings.modPopUp.
    instance.setHandler(QStringLiteral("popup"), [this](const QString &args) {
        // Later, from the event loop: the popup runs a loop of its own and
        // the caller waits for the reply.
        return popupRequest(args, m_settings.modPopUp, [this](std::uint64_t action) {
            // The zero timer defers the popup, so the reply reaches the waiting caller before the
            // popup's own loop begins.
            QTimer::singleShot(0, this, [this, action] { requestPopup(action); });
        });
    });
    instance.setHandler(QStringLiteral("add"), [this](const QString &args) {
        return addRequest(args, [this](AddTarget target, const QString &text, const QString &requestId) {
            // m_services is null until buildServices, so an "add" that arrives during start-up is
            // refused instead of touching a half-built editor.
            if (!m_services)
                return IntakeResult::refusal(QStringLiteral("Vorozo is still starting; try again"));
            return target == AddTarget::Common ? m_services->serviceAddToCommon(text, requestId)
                                               : m_services->serviceAddToThisApp(text, requestId);
        });
    });
    instance.setHandler(QStringLiteral("quit"), [this](const QString &) {
        // Deferred so the success reply is sent before the application quits.
        QTimer::singleShot(0, this, &AppDelegate::quitKeepingEdits);
        return InstanceReply::success();
    });
    // While requests are listened for, closing the window must not end the process that answers
    // them.
    if (instance.isListening())
        QApplication::setQuitOnLastWindowClosed(false);
}

// The action is set first, because showPopup logs the detector's popupAction and the popup reads
// it.
void AppDelegate::requestPopup(std::uint64_t action)
{
    m_detector.setPopupAction(action);
    showPopup();
}

void AppDelegate::showMainWindow()
{
    m_window.applicationShouldHandleReopen();
    if (m_frontApp)
        m_frontApp->activateVorozo();
}

void AppDelegate::runLaunchCheck()
{
    LaunchCheckInput input;
    // Only the check at launch keeps quiet on the first run; a later choice
    // of the history is told at once.
    input.firstRun = m_settings.firstRun && !m_launchCheckDone;
    m_launchCheckDone = true;
    input.dataFolderExists = m_dataFolder.exists();
    // A platform without an input monitor counts as not running, with an empty error.
    input.inputMonitorRunning = m_platform.input && m_platform.input->isRunning();
    input.inputMonitorError = m_platform.input ? m_platform.input->error() : QString();
    input.keysCanBeSent = m_platform.keys && m_platform.keys->isAvailable();
    input.useClipHist = m_settings.isUseClipHist();
    input.session = currentSessionKind();
    input.qtPlatform = QGuiApplication::platformName();
    const LaunchCheckDecision decision = decideLaunchCheck(input);
    // The tags of the alerts shown are collected in a fixed order for one log line.
    QStringList shown;
    if (decision.dataFolderAlert)
        shown << QLatin1String(logline::kDataFolderAlert);
    if (decision.noPasteAlert)
        shown << QLatin1String(logline::kPasteAlert);
    if (decision.notTrustedAlert)
        shown << QLatin1String(logline::kInputAlert);
    if (!decision.footer.isEmpty())
        shown << QLatin1String(logline::kInputFooter);
    qCInfo(lcApp).noquote() << logline::launchCheck(input.inputMonitorRunning, shown);
    m_alerts->showLaunchCheck(decision);
}

void AppDelegate::showAlert(const QString &message, const QString &informative, int code)
{
    m_alerts->showAlert(message, informative, code);
}

// --- end of application shell ---

void AppDelegate::quitKeepingEdits()
{
    // Open edits are saved before quit, whether the request came from the tray, a signal or a
    // "quit" request.
    qCInfo(lcApp) << "quitting on request";
    if (m_editor)
        m_editor->saveOpenEdits();
    QCoreApplication::quit();
}

void AppDelegate::installInputMonitor()
{
    // The handler is set before start(), so the first events already reach the detector.
    m_platform.input->onEvent = [this](const InputEvent &event) { m_detector.onEvent(event); };
    if (m_platform.input->start()) {
        qCInfo(lcApp).noquote() << logline::kWatchingInput << "with" << m_platform.input->description();
        return;
    }
    // Vorozo still edits and pastes from the command line without it.
    qCWarning(lcApp).noquote() << "no global trigger:" << m_platform.input->error();
}

void AppDelegate::watchForWake()
{
    // Without a system bus there is no wake notice, and the wake save and detector reset never
    // happen.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // D-Bus signals are connected through the string SLOT form, which is why prepareForSleep is
    // declared as a slot.
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
}

void AppDelegate::receiveWake()
{
    // Keys held at sleep are forgotten at once, while the save waits about ten seconds.
    m_wakeTimer.start(kWakeDelayMs);
    m_detector.resetAfterWake();
}

void AppDelegate::saveSettingsAfterWake()
{
    m_settings.settingSave();
}

void AppDelegate::buildPopupAndPaste()
{
    // Built first, since the title script hooks, SelectionFetch and the paste host all use it.
    m_scripts = std::make_unique<ScriptRunner>();
    m_pasteSender = std::make_unique<PasteSender>(*m_platform.pasteboard, *m_platform.keys,
                                                  [this] { return m_detector.keyboardIsFree(); });
    // The keystroke is chosen at paste time from the current front app and rules.
    m_pasteSender->keystroke = [this] { return frontPasteKeystroke(); };

    PopupHost host;
    host.settings = &m_settings;
    host.store = &m_store;
    host.trigger = &m_detector;
    // Each call returns the tracker's state as it is now.
    host.frontApp = [this] { return m_frontApp->state; };
    host.ownBundleId = kOwnBundleId;
    host.dataFolderExists = [this] { return m_dataFolder.exists(); };
    host.readPasteboardText = [this] { return m_pasteboard->readText(); };
    host.readPasteboardContents = [this] { return m_pasteboard->lastContents(); };
    host.beep = [] { QApplication::beep(); };
    host.runTitleScript = [this](const Record &record) {
        // The context is read when the script runs, so the selected and clipboard text are the
        // popup's current ones.
        const PopupContext &context = m_popup->context();
        return m_scripts->runPhpScript(record, context.popupSelectedText, context.popupClipboardText, false);
    };
    host.startTitleScript = [this](const Record &record, QObject *owner,
                                   std::function<void(const QString &title)> done) {
        const PopupContext &context = m_popup->context();
        m_scripts->startTitleScript(record, context.popupSelectedText, context.popupClipboardText, owner,
                                    std::move(done));
    };
    host.activateApp = [this] { m_frontApp->reactivateVorozoIfLastActive(); };
    host.onAlertMissingDataFolder = [this](const QString &message, const QString &informative) {
        showAlert(message, informative, 2);
    };
    host.onEditorAction = [this](const EditorRequest &request) {
        // Closing hands focus back to the previous app before hiding the window.
        if (request.close) {
            m_frontApp->activatePreviousApp();
            m_window.close();
            return;
        }
        m_editor->showMenuFile(request.bundleId, {}, true);
    };
    // An empty selection becomes nullopt, meaning no menu file is shown.
    host.editorBundleId = [this]() -> std::optional<QString> {
        const QString shown = m_window.selector->selectedBundleId();
        return shown.isEmpty() ? std::nullopt : std::optional<QString>(shown);
    };
    // m_paster is created further down this method. These lambdas only dereference it when called,
    // after the popup is built.
    host.onChosen = [this](const PopupChoice &choice) { m_paster->pasteChoice(choice); };
    host.onWillShow = [this] { m_paster->popupWillShow(); };
    host.onHeaderDoubleClick = [this](const Record &header) { m_paster->openHeaderInEditor(header); };
    m_popup = std::make_unique<PopupController>(std::move(host));

    SelectionFetch::Hooks hooks;
    hooks.changeCount = [this] { return m_pasteboard->changeCount(); };
    hooks.clipboardText = [this] { return m_pasteboard->readText(); };
    hooks.postCopy = [this](const KeyChord &keys) { m_platform.keys->postKeystroke(keys.flags, keys.keyCode, 0); };
    hooks.pasteKeystroke = [this] { return frontPasteKeystroke(); };
    hooks.readPrimary = [this](std::function<void(std::optional<QString>)> done) {
        m_platform.pasteboard->readPrimaryText(kPrimaryReadTimeoutMs, std::move(done));
    };
    hooks.nothingRun = [this] { m_paster->scriptFailed(); };
    m_selectionFetch = std::make_unique<SelectionFetch>(hooks, m_popup->context().popupClipboardText, *m_scripts);

    PasteHost pasteHost;
    pasteHost.settings = &m_settings;
    pasteHost.store = &m_store;
    // The popup and the paster share one context, so a paste sees what the popup captured.
    pasteHost.context = &m_popup->context();
    pasteHost.sender = m_pasteSender.get();
    pasteHost.scripts = m_scripts.get();
    pasteHost.selectionFetch = m_selectionFetch.get();
    pasteHost.activateApp = [this] { m_frontApp->reactivateVorozoIfLastActive(); };
    // The opener says what could not be opened, through tell.
    pasteHost.openUrl = [this](const QString &urlOrPath) { return m_platform.workspace->openUrl(urlOrPath); };
    pasteHost.tell = [this](const QString &message) { tellAboutPaste(message); };
    pasteHost.cancelPopup = [this] { m_popup->closePopup(); };
    pasteHost.showInEditor = [this](const QString &bundleId, const std::vector<int> &path, bool orderFront) {
        qCInfo(lcTrigger).noquote() << "editor requested for" << bundleId;
        // A header row names a whole file, which may be new to the selector.
        if (path.empty())
            rebuildSelector();
        m_editor->showMenuFile(bundleId, path, orderFront);
    };
    // False until the editor exists.
    pasteHost.popoverIsEditing = [this] { return m_editor && m_editor->isPopoverEditing(); };
    m_paster = std::make_unique<PasteDispatcher>(std::move(pasteHost));

    // A script's output is pasted like any chosen text.
    connect(m_scripts.get(), &ScriptRunner::pasteOutput, this,
            [this](const QString &output) { m_paster->pasteText(output); });
    // A failed script ends the paste in progress and also tells the user why.
    connect(m_scripts.get(), &ScriptRunner::pasteFailed, this, [this](const QString &message) {
        m_paster->scriptFailed();
        tellAboutPaste(message);
    });
    connect(m_scripts.get(), &ScriptRunner::notice, this, &AppDelegate::tellAboutPaste);
}

void AppDelegate::tellAboutPaste(const QString &message)
{
    qCInfo(lcApp).noquote() << logline::footer(message);
    tellUser(message);
}

void AppDelegate::loadPasteKeyRules()
{
    // Parse errors are logged, and the rules replace the previous set as a whole.
    const ParsedPasteKeyRules parsed = parsePasteKeyRules(m_settings.pasteKeys);
    for (const QString &error : parsed.errors)
        qCWarning(lcApp).noquote() << error;
    m_pasteKeyRules = parsed.rules;
}

PasteKeystroke AppDelegate::frontPasteKeystroke() const
{
    const FrontAppState &front = m_frontApp->state;
    // Rules are matched on bundle id, window class, window instance and categories of the front
    // app.
    const PasteKeystroke keystroke = pasteKeystrokeFor(
        {front.frontBundleId, front.frontWindowClass, front.frontWindowInstance, front.frontCategories},
        m_pasteKeyRules);
    qCInfo(lcTrigger).noquote() << "paste keystroke" << pasteKeystrokeName(keystroke) << "for" << front.frontBundleId;
    return keystroke;
}

void AppDelegate::buildSelector()
{
    // The auto-delete setting is read on each rebuild, not fixed at construction.
    m_selectorBuilder =
        std::make_unique<SelectorMenuBuilder>(m_store, [this] { return m_settings.isOn(settingPlistAutoDelete); });
    connect(m_window.selector, &ApplicationSelector::entrySelected, this,
            [this](const Record &entry) { m_editor->pointEditorAt(entry.bundleId(), false); });
    rebuildSelector();
}

void AppDelegate::buildServices()
{
    // The services intake gets the front-app state at the moment of each request, plus the editor
    // pointer.
    m_services = std::make_unique<ServicesIntake>(
        m_store, [this] { return m_frontApp->state; }, m_editor.get());
}

void AppDelegate::buildEditor()
{
    EditorWindowParts parts;
    parts.window = &m_window;
    parts.store = &m_store;
    parts.settings = &m_settings;
    parts.dataFolder = &m_dataFolder;
    parts.pasteboard = m_platform.pasteboard.get();
    parts.popover.settings = &m_settings;
    parts.popover.scripts = m_scripts.get();
    parts.popover.clipboardText = [this] { return m_pasteboard->readText(); };
    parts.popover.context = &m_popup->context();
    parts.popover.pasteBusy = [this] { return m_paster->isBusy(); };
    parts.frontAppRoot = [this] {
        const FrontAppState &front = m_frontApp->state;
        return makeAppRootRecord(front.frontName, front.frontAppPath, front.frontBundleId);
    };
    parts.activateVorozo = [this] { m_frontApp->activateVorozo(); };
    parts.rebuildSelector = [this] { rebuildSelector(); };
    parts.popupShowing = [this] { return m_detector.state().popupShowing; };
    m_editor = std::make_unique<EditorWindow>(std::move(parts));
    // Shown without bringing the window forward; launch decides about the window.
    m_editor->pointEditorAt(kCommonName, false);
    qCInfo(lcApp).noquote() << logline::kEditorBuilt;
    // A data folder chosen or created: its files are listed and `common` shown.
    connect(&m_dataFolder, &DataFolder::folderChosen, this, [this] {
        rebuildSelector();
        m_editor->pointEditorAt(kCommonName, false);
    });
}

void AppDelegate::rebuildSelector()
{
    // The menu is built from the store with the current front app, which the builder receives to
    // rank or mark its entry.
    m_window.selector->setMenuEntries(m_selectorBuilder->rebuildSelectorMenu(m_frontApp->state));
}

void AppDelegate::showPopup()
{
    qCInfo(lcTrigger).noquote() << logline::popupRequested(m_detector.state().popupAction,
                                                           m_frontApp->state.frontBundleId);
    m_popup->showPopup();
}

void AppDelegate::openEditorAtRightClickedEntry()
{
    m_paster->openEditorFromPopup(m_detector.state().rightClickedItemTag);
}

void AppDelegate::schedulePopup()
{
    // The detector calls this from input handling; the zero timer lets that handler return before
    // the popup opens.
    QTimer::singleShot(0, this, &AppDelegate::showPopup);
}

void AppDelegate::scheduleCopyCapture()
{
    // Runs the capture right away, not through the event loop.
    m_copyCapture->copyTyped();
}

void AppDelegate::scheduleEditorOpen()
{
    // Deferred, like schedulePopup, so the detector's handler returns first.
    QTimer::singleShot(0, this, &AppDelegate::openEditorAtRightClickedEntry);
}

void AppDelegate::closePopup()
{
    m_popup->closePopup();
}

void AppDelegate::activateApp()
{
    m_frontApp->reactivateVorozoIfLastActive();
}

void AppDelegate::activateFrontApp()
{
    m_frontApp->activateFrontApp();
}

void AppDelegate::postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags)
{
    m_platform.keys->postKeystroke(downFlags, keyCode, upFlags);
}

void AppDelegate::postAppDefinedEvent(std::uint64_t flags)
{
    m_platform.keys->postAppDefinedEvent(flags);
}

}  // namespace vorozo
