#include "app/launch_settings.h"

#include <QDir>

namespace vorozo {

void loadSettingsAtLaunch(Settings &settings, DataFolder &dataFolder)
{
    settings.settingInit();
    if (settings.firstRun) {
        settings.dataDir = QDir::homePath();
        dataFolder.createWithDefaults();
    }
    // Loaded before anything is saved, so that no value in memory that was
    // never read (or its default) is written over what is stored.
    settings.settingLoad();
    settings.settingSave();
}

}  // namespace vorozo
