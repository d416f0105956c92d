#pragma once
// The data folder, the menu files and the settings hold what the user wrote
// and copied (the clipboard history among them): nobody else on the machine
// may read them, whatever the umask, so Vorozo makes what it creates and
// writes its owner's alone.
#include <QString>

namespace vorozo {

// Permission bits of what Vorozo keeps private.
inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// Creates a folder only its owner may enter, with any missing parents (those
// as the umask makes them). A folder that already exists is left as the user
// made it. False when there is no folder at path afterwards.
bool createPrivateFolder(const QString &path);
// Makes a file Vorozo has written readable and writable by its owner alone;
// false when its mode could not be set.
bool makeFilePrivate(const QString &path);
// The permission bits of a file or folder; -1 when it cannot be looked at.
int permissionBits(const QString &path);
// True when a file or folder grants anything to its group or to others.
bool isOpenToOthers(const QString &path);

}  // namespace vorozo
