#pragma once
// The resident program: owns the parts and wires them together.
#include "app/alerts.h"
#include "app/data_folder.h"
#include "app/desktop_notifier.h"
#include "app/editor_window.h"
#include "app/main_window.h"
#include "app/qt_folder_chooser.h"
#include "app/quit_signals.h"
#include "app/services_intake.h"
#include "app/settings_view.h"
#include "app/single_instance.h"
#include "app/tray_icon.h"
#include "app/user_notices.h"
#include "core/settings.h"
#include "editor/selector_menu_builder.h"
#include "library/menu_file_store.h"
#include "paste/paste_dispatcher.h"
#include "paste/paste_sender.h"
#include "paste/script_runner.h"
#include "paste/selection_fetch.h"
#include "platform/platform.h"
#include "popup/popup_controller.h"
#include "trigger/copy_capture.h"
#include "trigger/front_app_tracker.h"
#include "trigger/pasteboard_access.h"
#include "trigger/trigger_detector.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace vorozo {

class AppDelegate : public QObject, private TriggerRequests {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;
    void applicationDidFinishLaunching();

    // Answers later starts and verbs ("show", "popup [BITS]", "add TARGET
    // TEXT", "quit"); while it listens, closing the window leaves Vorozo
    // running.
    void listenForRequests(SingleInstance &instance);

private Q_SLOTS:
    // logind's notice around sleep; false means the system has woken.
    void prepareForSleep(bool goingToSleep)
    {
        if (!goingToSleep)
            receiveWake();
    }

private:
    void installInputMonitor();
    void watchForWake();
    void buildShell();
    void buildPopupAndPaste();
    // Reads the user's paste key rules from the settings; those that cannot
    // be read are logged and left out.
    void loadPasteKeyRules();
    // The keystroke that pastes in the application in front now.
    PasteKeystroke frontPasteKeystroke() const;
    void buildSelector();
    void buildEditor();
    void buildServices();
    void showAppInfo();
    // Quits as the menu's Quit does, keeping what is being edited.
    void quitKeepingEdits();

    // Work after the system wakes: no key counts as held, and the settings
    // are saved again a while later.
    void receiveWake();
    void saveSettingsAfterWake();

    void showPopup();
    void openEditorAtRightClickedEntry();
    // Builds the application selector's menu afresh and installs it.
    void rebuildSelector();
    // Pops up as a gesture with these action bits would.
    void requestPopup(std::uint64_t action);
    // The launch check: the data folder and whether input can be watched.
    void runLaunchCheck();
    void showAlert(const QString &message, const QString &informative, int code);
    // A message for the user: the footer, and beyond the window while it is hidden.
    void tellUser(const QString &text);
    // The window in front, as when Vorozo is started again.
    void showMainWindow();
    // A message about a paste, a script or an opened entry: in the log, and
    // told as tellUser tells (footer, notification while hidden).
    void tellAboutPaste(const QString &message);

    // What the trigger detector asks for.
    void schedulePopup() override;
    void scheduleCopyCapture() override;
    void scheduleEditorOpen() override;
    void closePopup() override;
    void activateApp() override;
    void activateFrontApp() override;
    void postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags) override;
    void postAppDefinedEvent(std::uint64_t flags) override;

    Settings m_settings;
    MenuFileStore m_store;
    DataFolder m_dataFolder;
    MainWindow m_window;
    Platform m_platform;
    std::unique_ptr<FrontAppTracker> m_frontApp;
    std::unique_ptr<PasteboardAccess> m_pasteboard;
    std::unique_ptr<CopyCapture> m_copyCapture;
    TriggerDetector m_detector;
    SettingsView *m_settingsView = nullptr;  // owned by the window
    QtFolderChooser m_folderChooser{&m_window};
    std::unique_ptr<Alerts> m_alerts;
    std::unique_ptr<TrayIcon> m_tray;
    // Messages for the user: the footer, and a notification while the window is hidden.
    DesktopNotifier m_notifier;
    std::unique_ptr<UserNotices> m_notices;
    std::unique_ptr<ScriptRunner> m_scripts;
    std::unique_ptr<PasteSender> m_pasteSender;
    QList<PasteKeyRule> m_pasteKeyRules;
    std::unique_ptr<SelectionFetch> m_selectionFetch;
    std::unique_ptr<PasteDispatcher> m_paster;
    std::unique_ptr<PopupController> m_popup;
    // The editor, its selector, and the services intake that reaches them.
    std::unique_ptr<EditorWindow> m_editor;
    std::unique_ptr<SelectorMenuBuilder> m_selectorBuilder;
    std::unique_ptr<ServicesIntake> m_services;

    QuitSignals m_quitSignals;
    QTimer m_wakeTimer;
    QTimer m_alertTimer;
    bool m_launchCheckDone = false;
};

}  // namespace vorozo
