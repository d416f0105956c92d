#include "app/launch_settings.h"

#include <QDir>

namespace vorozo {

namespace {
// Marks the first run and seeds the data folder then; reads the settings.
void initAndLoad(Settings &settings, DataFolder &dataFolder)
{
    settings.settingInit();
    if (settings.firstRun) {
        settings.dataDir = QDir::homePath();
        dataFolder.createWithDefaults();
    }
    // Loaded before anything is saved, so that no value in memory that was
    // never read (or its default) is written over what is stored.
    settings.settingLoad();
}
}  // namespace

void loadSettingsAtLaunch(Settings &settings, DataFolder &dataFolder)
{
    initAndLoad(settings, dataFolder);
    settings.settingSave();
}

void loadSettingsForCommandLine(Settings &settings, DataFolder &dataFolder)
{
    initAndLoad(settings, dataFolder);
    if (settings.firstRun)
        settings.settingSave();
}

}  // namespace vorozo
