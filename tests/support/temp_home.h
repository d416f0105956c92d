#pragma once
// A throw-away HOME with its own XDG folders, set in the environment for as
// long as the object lives. Tests that need a fresh home make their own.
#include <QString>
#include <QTemporaryDir>

namespace vorozo::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldConfig, m_oldData, m_oldDataDirs;
};

// Writes bytes to a file, creating its folder; returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// The permission bits of a file or folder (such as 0600); -1 when it is missing.
int fileMode(const QString &path);

}  // namespace vorozo::test
