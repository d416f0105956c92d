/*
 * Points HOME and three XDG variables at a temporary folder for the object's life and restores the
 * saved values in the destructor. The helpers write, read and stat paths and report failure only
 * through their results.
 */
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace vorozo::test {

TempHome::TempHome()
    : m_oldHome(qgetenv("HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")), m_oldData(qgetenv("XDG_DATA_HOME")),
      m_oldDataDirs(qgetenv("XDG_DATA_DIRS"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral(".config"));
    QDir(m_dir.path()).mkpath(QStringLiteral(".local/share/applications"));
    QDir(m_dir.path()).mkpath(QStringLiteral("system/applications"));
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", file(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", file(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_DATA_DIRS", file(QStringLiteral("system")).toUtf8());
    // Empties the default QSettings once the variables point here, so each home starts without
    // stored settings.
    QSettings().clear();
}

TempHome::~TempHome()
{
    QSettings().clear();
    qputenv("HOME", m_oldHome);
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
    qputenv("XDG_DATA_DIRS", m_oldDataDirs);
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int fileMode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Only the permission, setuid, setgid and sticky bits are kept: a regular file created 0600
    // gives 0600 (384 in decimal), without its file-type bits.
    return int(st.st_mode & 07777);
}

}  // namespace vorozo::test
