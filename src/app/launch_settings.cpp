#include "app/launch_settings.h"

#include <QDir>

namespace vorozo {

void loadSettingsAtLaunch(Settings &settings, DataFolder &dataFolder)
{
    settings.settingInit();
    if (settings.firstRun) {
        settings.dataDir = QDir::homePath();
        dataFolder.createWithDefaults();
        settings.settingSave();
    }
    settings.settingLoad();
    settings.settingSave();
}

}  // namespace vorozo
