/*
 * Classifies the data folder with stat and access, so each failure gets its own message. ENOENT
 * means Missing, any other stat error means Unreadable, a non-directory means NotAFolder, and a
 * directory lacking read or search rights means Unreadable.
 */
#include "library/data_folder_check.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorozo {

DataFolderCheck checkDataFolder(const QString &folder)
{
    const QByteArray local = QFile::encodeName(folder);
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    struct stat info {};
    if (::stat(local.constData(), &info) != 0) {
        // errno is kept at once, because building the message strings could overwrite it.
        const int error = errno;
        if (error == ENOENT)
            return {DataFolderCheck::Missing, QStringLiteral("the data folder %1 does not exist").arg(folder)};
        return {DataFolderCheck::Unreadable,
                QStringLiteral("the data folder %1 cannot be looked at: %2").arg(folder, reason(error))};
    }
    if (!S_ISDIR(info.st_mode))
        return {DataFolderCheck::NotAFolder,
                QStringLiteral("the data folder %1 is a file, not a folder; move or rename that file").arg(folder)};
    // Listing the folder and opening its files both need these two.
    if (::access(local.constData(), R_OK | X_OK) != 0)
        return {DataFolderCheck::Unreadable,
                QStringLiteral("the data folder %1 cannot be read: %2").arg(folder, reason(errno))};
    // A default result is Usable with an empty problem.
    return {};
}

}  // namespace vorozo
