#pragma once
// An application as the desktop knows it.
#include <QString>

namespace vorozo {

struct RunningApp {
    qint64 pid = 0;
    QString bundleId;  // the desktop entry id, such as "org.gnome.gedit"
    QString name;      // the entry's localized Name
    QString path;      // the .desktop file, else the executable
    bool isValid() const { return pid > 0 && !bundleId.isEmpty(); }
    bool operator==(const RunningApp &) const = default;
};

// Activation options.
enum ActivationOption : int {
    kActivateAllWindows = 1,
    kActivateIgnoringOtherApps = 2,
};

}  // namespace vorozo
