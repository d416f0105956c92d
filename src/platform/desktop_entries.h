#pragma once
// Desktop entries (freedesktop .desktop files): an application counts as
// installed when an entry named after its identifier exists in the XDG data
// folders, a window is matched to its application's entry by WM_CLASS, and
// an entry's Exec line becomes the command that starts the application.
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
    QString exec;              // with the general escapes (\s, \\, ...) undone, quoting and field codes kept
    QStringList categories{};  // Categories, such as "System", "TerminalEmulator"
    bool noDisplay = false;
    QString type;              // "Application", "Link", "Directory"
    QString url;               // the address of a Link
    QString workingDirectory;  // Path
    bool terminal = false;     // runs in a terminal
    bool hidden = false;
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

// Reads the [Desktop Entry] group of one file whatever its type, hidden or
// not; none when the file cannot be read or has no such group. The id is the
// file name without .desktop.
std::optional<DesktopEntry> readDesktopEntryFile(const QString &path, const QString &locale = QString());

// The command line an Exec value stands for when the entry is started with no
// files. Arguments are separated by spaces; an argument may be quoted with
// double quotes, inside which a backslash escapes '"', '`', '$' and '\'
// (single quotes and a backslash outside quotes work as in the shell, as
// launchers accept them). Field codes: %f %F %u %U and the deprecated ones
// (%d %D %n %N %v %m) give nothing, an argument of nothing but them is
// dropped; %i gives "--icon" and the Icon as two arguments (nothing without
// an Icon); %c the Name; %k the entry's path; %% a '%'. None when a quote is
// left open or no program is named.
std::optional<QStringList> execArguments(const QString &exec, const DesktopEntry &entry);

// The entry with that id, as desktopEntryPath() finds it.
std::optional<DesktopEntry> findDesktopEntry(const QString &desktopId);

// The entry of a window's application, from its WM_CLASS: first an entry
// whose StartupWMClass is the class or the instance, then one whose file name
// (without .desktop, case-insensitive) is the class or the instance, then one
// whose last dotted id part is ("org.kde.kate" for "kate"). The scan of the
// applications folders is kept until one of them changes.
std::optional<DesktopEntry> findDesktopEntryForWmClass(const QString &instance, const QString &className);

}  // namespace vorozo
