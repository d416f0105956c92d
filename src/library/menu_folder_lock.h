#pragma once
// One writer at a time for the menu files of a data folder, across
// processes: the running Vorozo and any number of `vorozo` verbs.
//
// Each of them reads a menu file, changes it and writes it whole; two doing
// so at once would each write what it read, and one of the changes would be
// lost. The lock is held from the read to the rename of the new file.
//
// It is an advisory lock (flock) on the hidden file `.write.lock` in the
// folder, taken for as long as the object lives. A thread that holds it may
// take it again (a save inside a read-modify-write); other threads and
// processes wait for it.
#include <QString>

#include <chrono>

namespace vorozo {

inline const QString kMenuFolderLockName = QStringLiteral(".write.lock");
// How long a writer waits for another to finish before giving up.
inline constexpr std::chrono::milliseconds kMenuFolderLockWait{30000};

class MenuFolderLock {
public:
    explicit MenuFolderLock(const QString &folder, std::chrono::milliseconds wait = kMenuFolderLockWait);
    ~MenuFolderLock();
    MenuFolderLock(const MenuFolderLock &) = delete;
    MenuFolderLock &operator=(const MenuFolderLock &) = delete;

    bool held() const { return m_held; }
    // Why the lock is not held, in words for the user.
    QString error() const { return m_error; }

private:
    QString m_lockPath;
    bool m_held = false;
    QString m_error;
};

}  // namespace vorozo
