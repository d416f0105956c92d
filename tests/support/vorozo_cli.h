#pragma once
// Running the real vorozo program from a test, in a home of the test's own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorozo::test {

struct CliResult {
    int status = -1;  // -1: did not finish in time
    QString out, err;
};

// The environment of a program whose home (and XDG folders) is `home`. Its
// runtime folder is in that home too, so that its socket and lock never
// meet those of a copy another test (or anyone else) runs.
inline QProcessEnvironment homeEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString runtime = home + QStringLiteral("/.run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), home + QStringLiteral("/system"));
    return env;
}

// Runs `vorozo ARGS` to its end in that home, from that folder; childSetup
// runs in the child before the program starts.
inline CliResult runVorozo(const QString &home, const QStringList &args, const std::function<void()> &childSetup = {})
{
    QProcess p;
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    p.setProcessEnvironment(homeEnvironment(home));
    p.setWorkingDirectory(home);
    p.start(QStringLiteral(VOROZO_BINARY), args);
    if (!p.waitForFinished(20000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace vorozo::test
