#pragma once
// The resident program: owns the parts and wires them together.
#include "app/data_folder.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "library/menu_file_store.h"
#include "platform/platform.h"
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

    // Work after the system wakes: no key counts as held, and the settings
    // are saved again a while later.
    void receiveWake();
    void delayWake();

    void popupMenuBuild();
    void StartEditor();

    Settings settings;
    MenuFileStore store;
    DataFolder dataFolder;
    MainWindow window;
    Platform platform;
    std::unique_ptr<FrontAppTracker> frontApp;
    std::unique_ptr<PasteboardAccess> pasteboard;
    std::unique_ptr<CopyCapture> copyCapture;
    TriggerDetector detector;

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

    // What the trigger detector asks for.
    void schedulePopup() override;
    void scheduleCopyCapture() override;
    void scheduleEditorOpen() override;
    void menuCancelTracking() override;
    void activateApp() override;
    void activateFrontApp() override;
    void postKeystroke(std::uint64_t downFlags, std::uint16_t keyCode, std::uint64_t upFlags) override;
    void postAppDefinedEvent(std::uint64_t flags) override;

    QTimer m_delayTimer;
};

} // namespace vorozo
