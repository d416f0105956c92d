#pragma once
// Desktop entries (freedesktop .desktop files): an application counts as
// installed when an entry named after its identifier exists in the XDG data
// folders.
#include <QString>

namespace vorozo {

// The path of "<id>.desktop" in $XDG_DATA_HOME/applications or
// $XDG_DATA_DIRS/*/applications; "" when there is none. Identifiers with
// dashes may also name a subfolder ("kde4-foo" is "kde4/foo.desktop").
QString desktopEntryPath(const QString &desktopId);

inline bool isApplicationInstalled(const QString &desktopId)
{
    return !desktopEntryPath(desktopId).isEmpty();
}

} // namespace vorozo
