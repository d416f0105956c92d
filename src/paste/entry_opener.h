#pragma once
// What choosing a file, web address or application entry opens. A path to a
// desktop entry (.desktop) starts its application as a launcher would: the
// Exec line without files, in the entry's Path, in a terminal when it asks
// for one, detached in a session of its own; a Link entry opens its address.
// Anything else goes to the desktop's opener. Every failure comes back as a
// message for the user, since the desktop tells nothing when it opens nothing.
#include <QString>
#include <QStringList>

#include <functional>

namespace vorozo {

// The desktop's opener of files and web addresses; false when it could not
// hand the target to any application.
using UrlOpener = std::function<bool(const QString &urlOrPath)>;

// Terminal emulators that take "-e program arguments...", in the order tried.
inline const QStringList kTerminalEmulators{QStringLiteral("x-terminal-emulator"), QStringLiteral("xterm")};

// Opens what an entry's Data names; "" when it was handed over, else why not.
QString openEntryTarget(const QString &target, const UrlOpener &openUrl);

// Starts the application of a desktop entry file, or opens the address of a
// Link entry; "" when it started, else why not.
QString launchDesktopEntry(const QString &path, const UrlOpener &openUrl);

}  // namespace vorozo
