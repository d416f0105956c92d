#include "app/app_delegate.h"

#include "app/launch_settings.h"

namespace vorozo {

// Footer time of file notices: long enough to read a file name.
constexpr double kFileNoticeSeconds = 8.0;

AppDelegate::AppDelegate()
    : store([this] { return settings.dataDir; }), dataFolder(settings, store)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    store.onNotice = [this](const QString &text) {
        window.setFooterTextFieldTimerClear(text, kFileNoticeSeconds);
    };
    loadSettingsAtLaunch(settings, dataFolder);
    window.show();
}

} // namespace vorozo
