#pragma once
// Whether the data folder can be used at all, and why not, in words for the
// user. Its place may be empty, may hold a file rather than a folder, or may
// hold a folder this user cannot read; each of these needs its own remedy, so
// none of them is reported as a missing menu file.
#include <QString>

namespace vorozo {

struct DataFolderCheck {
    enum State {
        Usable,
        Missing,     // nothing at the place
        NotAFolder,  // a file (or anything else but a folder) holds the place
        Unreadable,  // a folder, or a place, this user cannot look into
    };
    State state = Usable;
    QString problem;  // empty when usable
};

DataFolderCheck checkDataFolder(const QString &folder);

}  // namespace vorozo
