#pragma once
// What tests read of processes a script started.
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/types.h>

namespace vorozo::test {

// Whether the process is gone, or only a zombie that its parent (often the
// init process, for an orphan) has not reaped yet.
inline bool processIsDead(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.mid(end + 2, 1) == "Z";
}

// The number a script wrote to the file; 0 when there is none yet.
inline qint64 pidFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

}  // namespace vorozo::test
