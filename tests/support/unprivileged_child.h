#pragma once
// File modes stop nothing for root, and the tests may run as root. A child
// that must meet the permission checks a user meets then runs as the
// unprivileged user 65534 ("nobody"), in a home that user owns; run by
// anyone else, it stays who it is, and the checks hold for it anyway.
#include <QFile>
#include <QProcess>
#include <QString>

#include <grp.h>
#include <unistd.h>

namespace vorozo::test {

inline constexpr uid_t kUnprivilegedId = 65534;
// The status of a child that could not become kUnprivilegedId.
inline constexpr int kCannotDropRootStatus = 125;

// For QProcess::setChildProcessModifier, between fork and exec: only
// async-signal-safe calls.
inline void dropRootInThisChild()
{
    if (::geteuid() != 0)
        return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0)
        ::_exit(kCannotDropRootStatus);
}

// True when a child started with dropRootInThisChild meets permission
// checks: it is not root.
inline bool childrenCanDropRoot()
{
    QProcess id;
    id.setChildProcessModifier(dropRootInThisChild);
    id.start(QStringLiteral("id"), {QStringLiteral("-u")});
    if (!id.waitForFinished(10000) || id.exitStatus() != QProcess::NormalExit || id.exitCode() != 0)
        return false;
    return id.readAllStandardOutput().trimmed() != "0";
}

// Makes a folder the home of such a child: owned by it when this is root.
inline bool giveToChildUser(const QString &folder)
{
    if (::geteuid() != 0)
        return true;
    return ::chown(QFile::encodeName(folder).constData(), kUnprivilegedId, kUnprivilegedId) == 0;
}

}  // namespace vorozo::test
