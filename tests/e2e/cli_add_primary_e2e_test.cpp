// `vorozo add` without a text takes the selected text (PRIMARY) of another
// program, and gives up with a clear message when the owner never answers.
#include "library/plist.h"
#include "library/record.h"
#include "support/vorozo_cli.h"
#include "support/x_session.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

// Each test gets its own empty home and runtime directories, while all of them share one X
// session; the environment built in SetUp is handed to every `vorozo` run.
class CliAddPrimary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared session is null when Xvfb cannot be started, and the test is then skipped
        // rather than failed.
        m_session = XSession::shared();
        if (!m_session)
            GTEST_SKIP() << "Xvfb is not installed";
        m_env = homeEnvironment(m_home.path());
        m_env.insert(QStringLiteral("DISPLAY"), m_session->display());
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());  // no running Vorozo here
        // With WAYLAND_DISPLAY removed, the program can only reach the X display set above.
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // A plain `list` must exit with status 0 before any test body runs, so a broken setup
        // stops the test here.
        ASSERT_EQ(vorozo({QStringLiteral("list")}).status, 0);
    }
    void TearDown() override
    {
        // SetUp may have skipped with a null session, so there may be nothing to stop.
        if (m_session)
            m_session->stopPrograms();
    }

    CliResult vorozo(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral(VOROZO_BINARY), args);
        // Polls for up to 20000 ms; a run still going by then is killed and gives a
        // default-constructed result instead of its output.
        if (!XSession::waitFor([&] { return p.state() == QProcess::NotRunning; }, 20000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString lastTitleOfCommon() const
    {
        // The last item of common.plist under the test home, or an empty string when the file has
        // no items.
        const plist::ReadResult read = plist::readFile(m_home.filePath(QStringLiteral("ZedovaDaze/common.plist")));
        const QList<Record> items = Record(read.value.toMap()).items();
        return items.isEmpty() ? QString() : items.last().title();
    }
    // Returns true once PRIMARY has an owner; false if xclip does not start within 10 s or does
    // not exit within 30 s.
    bool selectWithXclip(const QByteArray &text)
    {
        QProcess xclip;
        xclip.setProcessEnvironment(m_session->env());
        // Its serving child must not hold our pipes open.
        xclip.setStandardOutputFile(QProcess::nullDevice());
        xclip.setStandardErrorFile(QProcess::nullDevice());
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-i")});
        if (!xclip.waitForStarted(10000))
            return false;
        xclip.write(text);
        // Closing stdin ends xclip's input, so it can take the text and exit while its child keeps
        // serving the selection.
        xclip.closeWriteChannel();
        if (!XSession::waitFor([&] { return xclip.state() == QProcess::NotRunning; }, 30000))
            return false;
        // The atom and owner are read on the test's own Xlib connection, not through the program
        // under test.
        const Atom primary = XInternAtom(m_session->xlib(), "PRIMARY", False);
        return XSession::waitFor([&] { return XGetSelectionOwner(m_session->xlib(), primary) != None; });
    }

    XSession *m_session = nullptr;
    QTemporaryDir m_home, m_runtime;
    QProcessEnvironment m_env;
};

TEST_F(CliAddPrimary, TakesTheSelectionAndNeverHangsOnItsOwner)
{
    // A multi-line UTF-8 text checks that newlines and non-ASCII survive as one record title.
    const QString text = QStringLiteral("選択した\nテキスト");
    ASSERT_TRUE(selectWithXclip(text.toUtf8()));
    CliResult run = vorozo({QStringLiteral("add")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(lastTitleOfCommon(), text);

    // An owner that never answers: a clear message within a few seconds.
    const Atom primary = XInternAtom(m_session->xlib(), "PRIMARY", False);
    // Remembering xclip's window lets the wait below tell when the hung owner has taken PRIMARY
    // over.
    const Window xclipOwner = XGetSelectionOwner(m_session->xlib(), primary);
    QProcess *hung = m_session->start(QStringLiteral(VOROZO_TEST_HUNG_OWNER), {QStringLiteral("PRIMARY")});
    ASSERT_TRUE(XSession::waitFor([&] {
        const Window owner = XGetSelectionOwner(m_session->xlib(), primary);
        return owner != None && owner != xclipOwner;
    }));
    QElapsedTimer clock;
    clock.start();
    run = vorozo({QStringLiteral("add")});
    // Must fail in under 10000 ms, not wait on the owner.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("did not answer"))) << run.err.toStdString();

    // Nothing selected at all.
    m_session->stopProgram(hung);
    // Once the hung owner stops, PRIMARY must have no owner before the empty case is tried.
    ASSERT_TRUE(XSession::waitFor([&] { return XGetSelectionOwner(m_session->xlib(), primary) == None; }));
    run = vorozo({QStringLiteral("add")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no text is selected"))) << run.err.toStdString();
    // Neither failed run added a record, so the last title is still the one from the first run.
    EXPECT_EQ(lastTitleOfCommon(), text);
}

}  // namespace
