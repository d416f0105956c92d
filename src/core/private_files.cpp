/*
 * Creates and inspects owner-only files and folders through POSIX mkdir, chmod and stat.
 */
#include "core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace vorozo {

bool createPrivateFolder(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    if (::mkdir(QFile::encodeName(path).constData(), kPrivateFolderMode) == 0)
        return true;
    // An existing folder counts as success and keeps its mode; an existing file at path gives
    // false.
    return errno == EEXIST && QFileInfo(path).isDir();
}

bool makeFilePrivate(const QString &path)
{
    const int bits = permissionBits(path);
    if (bits < 0)
        return false;
    if (unsigned(bits) == kPrivateFileMode)
        return true;
    return ::chmod(QFile::encodeName(path).constData(), kPrivateFileMode) == 0;
}

int permissionBits(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return int(st.st_mode & 07777);
}

bool isOpenToOthers(const QString &path)
{
    const int bits = permissionBits(path);
    // 077 covers group and others, so 0640 is open and 0600 is not; a failed stat counts as not
    // open.
    return bits >= 0 && (bits & 077) != 0;
}

}  // namespace vorozo
