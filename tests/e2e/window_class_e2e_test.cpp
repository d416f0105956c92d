// An application in front whose window class is no plain file name: the
// running program adds nothing for it and its editor makes no file for it,
// least of all outside the data folder.
#include "app/log_lines.h"
#include "e2e/running_vorozo.h"
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "library/record.h"
#include "platform/x11/x11_test_target.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    files.sort();
    return files;
}

TEST(WindowClassE2E, AClassLeadingOutOfTheDataFolderGetsNoFile)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    RunningVorozo vorozo(x, {});
    const QString h = vorozo.home();
    // Where "../outside/pwn" leads from the data folder.
    QDir(h).mkpath(QStringLiteral("outside"));
    ASSERT_NE(vorozo.waitUntilReadyInFront(), 0u) << vorozo.log().toStdString();

    QTemporaryDir dir;
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")),
                                        {QStringLiteral("--wm-class"), QStringLiteral("../outside/pwn")});
    ASSERT_NE(target.window, 0u);
    XSession::waitFor([] { return false; }, 500);

    // `vorozo add --to app` through the running program, which knows the front application.
    const ProcessResult add = vorozo.runVerb(
        {QStringLiteral("add"), QStringLiteral("--to"), QStringLiteral("app"), QStringLiteral("a secret")});
    const QString said = QString::fromUtf8(add.err);
    EXPECT_EQ(add.exitCode, 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("cannot name a menu file"))) << said.toStdString();

    // The editor gesture over it: the editor and its application selector.
    x.activate(target.window);
    XSession::waitFor([] { return false; }, 300);
    x.xdotool({"key", "--delay", "100", "Shift_L", "Shift_L"});
    EXPECT_TRUE(
        XSession::waitFor([&] { return vorozo.logged(logline::editorShows(QStringLiteral("../outside/pwn"))); }, 5000))
        << vorozo.log().toStdString();
    XSession::waitFor([] { return false; }, 500);

    // No file for it anywhere in the home, in the data folder or out of it.
    for (const QString &file : filesUnder(h))
        EXPECT_FALSE(file.mid(h.size()).contains(QLatin1String("pwn"))) << file.toStdString();

    x.stopProgram(target.process);
}

}  // namespace
