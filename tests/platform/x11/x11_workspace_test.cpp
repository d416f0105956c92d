// Which application is in front, under openbox: by desktop id, by WM_CLASS,
// switching, and bringing an application forward.
#include "platform/x11/x11_test_target.h"
#include "platform/x11/x11_workspace.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

// The id the tests expect for the target: the file name of the entry SetUp writes, without
// ".desktop".
const QString kTargetId = QStringLiteral("org.vorozo.TestTarget");

// Each test gets the shared X session, an entry for the target, and the locale variables as they
// were, which TearDown restores.
class WorkspaceX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null session skips the test, and TearDown checks the same pointer so it then touches
        // nothing.
        m_session = XSession::shared();
        if (!m_session)
            GTEST_SKIP() << "Xvfb is not installed";
        // The entries go under the first directory of XDG_DATA_DIRS: "/a:/b" gives
        // "/a/applications".
        m_applications =
            qEnvironmentVariable("XDG_DATA_DIRS").section(QLatin1Char(':'), 0, 0) + QStringLiteral("/applications");
        // The Name[ja] line lets IdentifiesAnApplicationByItsDesktopId check that the name follows
        // LANG.
        m_targetEntry = writeFile(m_applications + QStringLiteral("/org.vorozo.TestTarget.desktop"),
                                  "[Desktop Entry]\nType=Application\nName=Vorozo Test Target\n"
                                  "Name[ja]=ボロゾ試験台\nExec=vorozo_test_target\n");
        // An unset variable reads as a default-constructed, null QByteArray, which TearDown takes
        // as "unset it again" rather than "set it empty".
        for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"})
            m_locale.emplace_back(var, qgetenv(var));
    }
    void TearDown() override
    {
        if (!m_session)
            return;
        m_session->stopPrograms();
        // A variable saved as null is unset; one that was set, even to an empty value, gets that
        // value back.
        for (const auto &[var, value] : m_locale)
            value.isNull() ? qunsetenv(var) : qputenv(var, value);
        // m_noteEntry stays empty in tests that never call writeNoteEntry, and the emptiness check
        // skips it.
        for (const QString &entry : {m_targetEntry, m_noteEntry})
            if (!entry.isEmpty())
                QFile::remove(entry);
    }

    // xmessage: an Xt program without _NET_WM_PID or a desktop id; its
    // WM_CLASS is "xmessage", "Xmessage".
    std::pair<qint64, unsigned long> startNote()
    {
        QProcess *note = m_session->start(QStringLiteral("xmessage"), {QStringLiteral("a note")});
        // xmessage sets no _NET_WM_PID, so its window is found by its class, not by its process
        // id.
        const unsigned long window = m_session->waitForWindowOfClass(QStringLiteral("Xmessage"));
        m_session->activate(window);
        return {note->processId(), window};
    }
    void writeNoteEntry()
    {
        // StartupWMClass=Xmessage ties this entry to the xmessage window by class; its file name
        // gives the id "vorozo-note" the tests expect.
        m_noteEntry = writeFile(m_applications + QStringLiteral("/vorozo-note.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Note\nStartupWMClass=Xmessage\n");
    }

    XSession *m_session = nullptr;
    QString m_applications, m_targetEntry, m_noteEntry;
    std::vector<std::pair<const char *, QByteArray>> m_locale;
    QTemporaryDir m_dir;
};

TEST_F(WorkspaceX11, IdentifiesAnApplicationByItsDesktopId)
{
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both are cleared for LANG to decide the
    // Japanese name.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "ja_JP.UTF-8");
    const TestTarget target = startTestTarget(*m_session, m_dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);

    // Started with the target already in front: known at once.
    X11Workspace workspace(m_session->display());
    ASSERT_TRUE(workspace.start()) << qPrintable(workspace.error());
    const RunningApp app = workspace.frontApplication();
    EXPECT_EQ(app.bundleId, kTargetId);
    EXPECT_EQ(app.pid, target.pid);
    EXPECT_EQ(app.name, QStringLiteral("ボロゾ試験台"));
    EXPECT_EQ(app.path, m_targetEntry);
    EXPECT_TRUE(app.isValid());

    // LANG changes after start; looking the window up again must give the plain Name, not the
    // Name[ja] read before.
    qputenv("LANG", "de_DE.UTF-8");
    EXPECT_EQ(workspace.applicationOfWindow(target.window).name, QStringLiteral("Vorozo Test Target"));
}

TEST_F(WorkspaceX11, IdentifiesAnApplicationByItsWindowClass)
{
    writeNoteEntry();
    X11Workspace workspace(m_session->display());
    ASSERT_TRUE(workspace.start());
    // The workspace starts before the note exists, so the note coming to the front must be picked
    // up as a change, hence the polling below.
    const auto [pid, window] = startNote();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(XSession::waitFor([&] { return workspace.frontApplication().pid == pid; }))
        << "front: " << qPrintable(workspace.frontApplication().bundleId);
    // The process comes from the X-Resource extension: xmessage sets no _NET_WM_PID.
    EXPECT_EQ(m_session->windowPid(window), 0);
    RunningApp app = workspace.frontApplication();
    EXPECT_EQ(app.bundleId, QStringLiteral("vorozo-note"));
    EXPECT_EQ(app.name, QStringLiteral("Note"));
    EXPECT_EQ(app.path, m_noteEntry);

    // Without an entry the class names it, and the path is the program.
    QFile::remove(m_noteEntry);
    app = workspace.applicationOfWindow(window);
    EXPECT_EQ(app.pid, pid);
    EXPECT_EQ(app.bundleId, QStringLiteral("Xmessage"));
    EXPECT_EQ(app.name, QStringLiteral("Xmessage"));
    EXPECT_EQ(QFileInfo(app.path).fileName(), QStringLiteral("xmessage"));
}

// onActivated is set before start; the front application at start is the note, and seen stays
// empty until the first real switch.
TEST_F(WorkspaceX11, ReportsEachSwitchOfApplication)
{
    writeNoteEntry();
    const TestTarget target = startTestTarget(*m_session, m_dir.filePath(QStringLiteral("out.txt")));
    const auto [notePid, note] = startNote();
    ASSERT_NE(target.window, 0u);
    ASSERT_NE(note, 0u);

    X11Workspace workspace(m_session->display());
    std::vector<RunningApp> seen;
    workspace.onActivated = [&](const RunningApp &app) { seen.push_back(app); };
    ASSERT_TRUE(workspace.start());
    ASSERT_EQ(workspace.frontApplication().pid, notePid);

    ASSERT_TRUE(m_session->activate(target.window));
    ASSERT_TRUE(XSession::waitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0].bundleId, kTargetId);
    EXPECT_EQ(seen[0].pid, target.pid);

    ASSERT_TRUE(m_session->activate(note));
    ASSERT_TRUE(XSession::waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].bundleId, QStringLiteral("vorozo-note"));
    EXPECT_EQ(seen[1].pid, notePid);

    // A window that is no application's (no WM_CLASS, no entry) does not
    // count; coming back to the note from it is no switch either.
    Display *x = m_session->xlib();
    // A bare window with no WM_CLASS and no entry; XSync makes sure the server has created and
    // mapped it before activation is tried.
    const Window bare = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(x, bare);
    XSync(x, False);
    // Activation is retried until it succeeds, as the mapped window may not be managed yet.
    ASSERT_TRUE(XSession::waitFor([&] { return m_session->activate(bare); }));
    ASSERT_TRUE(m_session->activate(note));
    ASSERT_TRUE(m_session->activate(target.window));
    // Of bare, note and target, only the target is a new switch: bare is not an application and
    // the note equals the last reported one.
    ASSERT_TRUE(XSession::waitFor([&] { return seen.size() >= 3; }));
    XDestroyWindow(x, bare);
    XSync(x, False);
    // Exactly three after waiting for at least three proves no event came for the bare window or
    // the note.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].pid, target.pid);
    EXPECT_EQ(workspace.frontApplication(), seen[2]);
}

TEST_F(WorkspaceX11, ActivateBringsTheApplicationForward)
{
    const TestTarget target = startTestTarget(*m_session, m_dir.filePath(QStringLiteral("out.txt")));
    const auto [notePid, note] = startNote();
    ASSERT_NE(target.window, 0u);
    ASSERT_EQ(m_session->activeWindow(), note);

    X11Workspace workspace(m_session->display());
    ASSERT_TRUE(workspace.start());
    // The target is not in front, as the note was started last; activating by pid must bring its
    // window forward.
    workspace.activate(target.pid, 0);
    EXPECT_TRUE(XSession::waitFor([&] { return m_session->activeWindow() == target.window; }));
    workspace.activate(notePid, kActivateAllWindows);  // found through X-Resource
    EXPECT_TRUE(XSession::waitFor([&] { return m_session->activeWindow() == note; }));
    // Assumes no process has this id; the active window must stay the note.
    workspace.activate(999999, 0);  // no such process: nothing happens
    EXPECT_EQ(m_session->activeWindow(), note);
}

}  // namespace

namespace {

TEST_F(WorkspaceX11, OpeningAMissingFileFailsAtOnce)
{
    // An opener that notes what it was given, found first on the PATH.
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    // The fake opener writes its first argument into "opened" beside itself, so the test sees what
    // openUrl passed on.
    writeFile(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n");
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Putting bin first on PATH makes this script the xdg-open that is found.
    qputenv("PATH", bin.toUtf8() + ':' + path);

    X11Workspace workspace(m_session->display());
    const QString here = writeFile(m_dir.filePath(QStringLiteral("here.txt")), "text");
    EXPECT_TRUE(workspace.openUrl(here));
    EXPECT_TRUE(
        XSession::waitFor([&] { return readFile(bin + QStringLiteral("/opened")).endsWith("here.txt"); }, 5000));
    // Removing the record means any later "opened" can only come from the calls below.
    QFile::remove(bin + QStringLiteral("/opened"));
    EXPECT_FALSE(workspace.openUrl(m_dir.filePath(QStringLiteral("gone.txt"))));
    EXPECT_FALSE(workspace.openUrl(QStringLiteral("file://") + m_dir.filePath(QStringLiteral("gone.txt"))));
    // A predicate that is never true just waits the full 300 ms, time for a wrongly started opener
    // to write its file.
    XSession::waitFor([] { return false; }, 300);
    EXPECT_FALSE(QFile::exists(bin + QStringLiteral("/opened")));
    qputenv("PATH", path);
}

}  // namespace
