#pragma once
// Starting vorozo_test_target in the test session and reading what it holds.
#include "support/temp_home.h"
#include "support/x_session.h"

#include <QFile>

namespace vorozo::test {

struct TestTarget {
    QProcess *process = nullptr;
    qint64 pid = 0;
    unsigned long window = 0;
    QString outPath;
    QString text() const { return QString::fromUtf8(readFile(outPath)); }
};

// Starts the target writing its text to outPath and waits until its window
// is up, active and has written the file once.
inline TestTarget startTestTarget(XSession &session, const QString &outPath, const QStringList &extraArgs = {})
{
    TestTarget target;
    target.outPath = outPath;
    QFile::remove(outPath);
    target.process =
        session.start(QStringLiteral(VOROZO_TEST_TARGET), QStringList{QStringLiteral("--out"), outPath} + extraArgs);
    target.pid = target.process->processId();
    target.window = session.waitForWindowOf(target.pid);
    if (target.window)
        session.activate(target.window);
    XSession::waitFor([&] { return QFile::exists(outPath); });
    return target;
}

}  // namespace vorozo::test
