#pragma once
#include "app/data_folder.h"
#include "core/settings.h"

namespace vorozo {

// Brings the settings up at start: marks the first run, creates the data
// folder with its default files on it, then loads and saves the settings
// (so that a new version's keys are written at once).
void loadSettingsAtLaunch(Settings &settings, DataFolder &dataFolder);

// The same for a command-line verb, which writes the settings only on the
// first run (when it creates them). Later it only reads them: a verb that
// wrote them back could undo a change the running program made meanwhile.
void loadSettingsForCommandLine(Settings &settings, DataFolder &dataFolder);

}  // namespace vorozo
