#include "library/menu_folder_lock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorozo {

namespace {

struct HeldLock {
    int fd = -1;
    int depth = 0;
};

// The locks this thread holds, by lock file. Another thread opens the file
// afresh, and flock() makes it wait on its own open file as it would make
// another process wait.
QHash<QString, HeldLock> &heldLocks()
{
    thread_local QHash<QString, HeldLock> held;
    return held;
}

}  // namespace

MenuFolderLock::MenuFolderLock(const QString &folder, std::chrono::milliseconds wait)
    : m_lockPath(QDir(QDir(folder).absolutePath()).filePath(kMenuFolderLockName))
{
    QHash<QString, HeldLock> &held = heldLocks();
    if (const auto it = held.find(m_lockPath); it != held.end()) {
        ++it->depth;
        m_held = true;
        return;
    }

    const int fd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("cannot open the lock file %1: %2").arg(m_lockPath, qt_error_string(errno));
        return;
    }
    // Polled rather than blocking, so that a writer that never finishes
    // (a stopped process) costs the others a bounded wait, not a hang.
    QElapsedTimer waited;
    waited.start();
    unsigned long pauseMs = 1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (why == EINTR)
            continue;
        if (why != EWOULDBLOCK) {
            m_error = QStringLiteral("cannot lock %1: %2").arg(m_lockPath, qt_error_string(why));
            ::close(fd);
            return;
        }
        if (waited.elapsed() >= wait.count()) {
            m_error = QStringLiteral("another Vorozo has been writing the menu files in %1 for more than %2 s; "
                                     "nothing was written")
                          .arg(QDir::toNativeSeparators(QDir(folder).absolutePath()))
                          .arg(double(wait.count()) / 1000);
            ::close(fd);
            return;
        }
        QThread::msleep(pauseMs);
        pauseMs = std::min<unsigned long>(pauseMs * 2, 20);
    }
    held.insert(m_lockPath, HeldLock{fd, 1});
    m_held = true;
}

MenuFolderLock::~MenuFolderLock()
{
    if (!m_held)
        return;
    QHash<QString, HeldLock> &held = heldLocks();
    const auto it = held.find(m_lockPath);
    if (it == held.end() || --it->depth > 0)
        return;
    ::close(it->fd);  // closing the last descriptor releases the lock
    held.erase(it);
}

}  // namespace vorozo
