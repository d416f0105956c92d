#pragma once
// Desktop entries (freedesktop .desktop files): an application counts as
// installed when an entry named after its identifier exists in the XDG data
// folders, and a window is matched to its application's entry by WM_CLASS.
#include <QString>
#include <QStringList>

#include <optional>

namespace vorozo {

struct DesktopEntry {
    QString id;    // "org.gnome.gedit": the path below applications/, '/' as '-', no suffix
    QString path;  // the .desktop file
    QString name;  // Name, localized for LC_ALL / LC_MESSAGES / LANG
    QString icon;
    QString startupWMClass;
    QString exec;
    QStringList categories{};  // Categories, such as "System", "TerminalEmulator"
    bool noDisplay = false;
};

// The path of "<id>.desktop" in $XDG_DATA_HOME/applications or
// $XDG_DATA_DIRS/*/applications; "" when there is none. Identifiers with
// dashes may also name a subfolder ("kde4-foo" is "kde4/foo.desktop").
QString desktopEntryPath(const QString &desktopId);

inline bool isApplicationInstalled(const QString &desktopId)
{
    return !desktopEntryPath(desktopId).isEmpty();
}

// Reads the [Desktop Entry] group of one file; none when the file cannot be
// read, has no such group or no Name, is not an application or is marked
// Hidden. The name is localized for `locale` ("ja_JP.UTF-8"), or for the
// user's message locale when that is empty.
std::optional<DesktopEntry> readDesktopEntry(const QString &path, const QString &id, const QString &locale = QString());

// The entry with that id, as desktopEntryPath() finds it.
std::optional<DesktopEntry> findDesktopEntry(const QString &desktopId);

// The entry of a window's application, from its WM_CLASS: first an entry
// whose StartupWMClass is the class or the instance, then one whose file name
// (without .desktop, case-insensitive) is the class or the instance, then one
// whose last dotted id part is ("org.kde.kate" for "kate"). The scan of the
// applications folders is kept until one of them changes.
std::optional<DesktopEntry> findDesktopEntryForWmClass(const QString &instance, const QString &className);

}  // namespace vorozo
