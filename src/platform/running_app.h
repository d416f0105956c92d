#pragma once
// An application as the desktop knows it.
#include <QString>
#include <QStringList>

namespace vorozo {

struct RunningApp {
    qint64 pid = 0;
    QString bundleId;          // the desktop entry id, such as "org.gnome.gedit"
    QString name;              // the entry's localized Name
    QString path;              // the .desktop file, else the executable
    QString windowClass{};     // WM_CLASS of its window: the class ("XTerm")
    QString windowInstance{};  // and the instance ("xterm")
    QStringList categories{};  // the desktop entry's Categories
    bool isValid() const { return pid > 0 && !bundleId.isEmpty(); }
    bool operator==(const RunningApp &) const = default;
};

// Activation options.
enum ActivationOption : int {
    kActivateAllWindows = 1,
    kActivateIgnoringOtherApps = 2,
};

}  // namespace vorozo
