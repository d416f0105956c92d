// `vorozo add`, run as the real program in a fresh home: on the files
// directly when no Vorozo runs, through the running one when it does.
#include "app/cli_add.h"
#include "library/plist.h"
#include "library/record.h"
#include "support/event_loop.h"
#include "support/file_size_limit.h"
#include "support/records.h"
#include "support/temp_home.h"
#include "support/vorozo_cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace vorozo;

namespace {

// Each text has a hazard for a one-line request: CJK with newlines, a lone CR beside CRLF, a
// literal "%0A" next to a percent sign, edge spaces, an emoji and a tab. Each must come back to
// the handler unchanged, with the same target and id. The handler's IntakeResult becomes the
// reply.
TEST(AddRequest, TextSurvivesTheOneLineRequest)
{
    const QString texts[] = {
        QStringLiteral("abc"),        QStringLiteral("一行目\n二行目\n"),
        QStringLiteral("a\r\nb\rc"),  QStringLiteral("100% %0A literally"),
        QStringLiteral("  spaces  "), QStringLiteral("😀\t"),
    };
    // The id must pass isAddRequestId, and a second call must give a different id.
    const QString id = newAddRequestId();
    EXPECT_TRUE(isAddRequestId(id)) << id.toStdString();
    EXPECT_NE(newAddRequestId(), id);
    for (const QString &text : texts) {
        const QString line = addRequestLine(AddTarget::App, text, id);
        // The request travels as one line, so every CR and LF in the text must be encoded away.
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) << line.toStdString();
        ASSERT_TRUE(line.startsWith(QLatin1String("add ")));
        QString got, gotId;
        // Starts as Common so that seeing App afterwards proves the handler was the one that set
        // it.
        AddTarget target = AddTarget::Common;
        // mid(4) drops the four characters "add "; addRequest takes only what follows the verb.
        const InstanceReply reply = addRequest(line.mid(4), [&](AddTarget t, const QString &s, const QString &i) {
            target = t;
            got = s;
            gotId = i;
            return IntakeResult::added(QStringLiteral("done"));
        });
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(got, text);
        EXPECT_EQ(gotId, id);
        EXPECT_EQ(target, AddTarget::App);
    }
    // A request without an id is taken; one whose id could not have come
    // from newAddRequestId is not. A refusal is an error reply with its reason.
    struct Case {
        const char *args;
        const char *reply;
    };
    // Everything after the target is the text, spaces included: "common x y" hands over "x y". An
    // added result replies "ok " plus its message. "id=a-1 x" shows that the word after an id must
    // be a target.
    const Case cases[] = {
        {"common x y", "ok added x y"},
        {"id=a-1 common x", "ok added x"},
        {"id= common x", "error add: the request id must be letters, digits and '-'"},
        {"id=a/b common x", "error add: the request id must be letters, digits and '-'"},
        {"elsewhere x", "error add: the target must be common or app"},
        {"id=a-1 x", "error add: the target must be common or app"},
    };
    for (const Case &c : cases) {
        const InstanceReply reply =
            addRequest(QString::fromUtf8(c.args), [](AddTarget, const QString &s, const QString &) {
                return IntakeResult::added(QStringLiteral("added ") + s);
            });
        EXPECT_EQ(reply.toLine(), QString::fromUtf8(c.reply)) << c.args;
    }
    // A refusal replies "error " plus the handler's reason as given, with no "add:" prefix, unlike
    // the parse errors above.
    const InstanceReply refused =
        addRequest(QStringLiteral("common x"), [](AddTarget, const QString &, const QString &) {
            return IntakeResult::refusal(QStringLiteral("cannot save common: disk full"));
        });
    EXPECT_EQ(refused.toLine(), QStringLiteral("error cannot save common: disk full"));
}

// Each test gets a fresh home and runtime folder, and an environment that points at them.
// m_resident is a background Vorozo that only some tests start, through startResident.
class CliAddTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Owner-only access, as the XDG base directory rules ask of a runtime directory.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = test::homeEnvironment(m_home.path());
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // With neither display variable set, a plain `vorozo add` in
        // RefusalsSayWhyAndChangeNothing fails with "DISPLAY is not set".
        m_env.remove(QStringLiteral("DISPLAY"));
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Every test starts from a seeded common. Its path is what the later checks read and
        // compare.
        ASSERT_EQ(vorozo({QStringLiteral("list")}).status, 0);  // seeds common
        m_common = m_home.filePath(QStringLiteral("ZedovaDaze/common.plist"));
    }
    void TearDown() override
    {
        // Kills a resident still running and waits up to 5 s, so it does not keep using the
        // temporary folders.
        if (m_resident.state() != QProcess::NotRunning) {
            m_resident.kill();
            m_resident.waitForFinished(5000);
        }
    }

    // childSetup runs in the child before the program starts.
    test::CliResult vorozo(const QStringList &args, const QByteArray &input = {},
                           const std::function<void()> &childSetup = {})
    {
        // The input is written and stdin is closed, so `add -` reads it and then reaches end of
        // input. After 20 s the child is killed and a default CliResult is returned.
        QProcess p;
        if (childSetup)
            p.setChildProcessModifier(childSetup);
        p.setProcessEnvironment(m_env);
        p.setWorkingDirectory(m_home.path());
        p.start(QStringLiteral(VOROZO_BINARY), args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Parses a menu file, reports a read failure as a test failure, and returns the root record's
    // items.
    QList<Record> items(const QString &path) const
    {
        const plist::ReadResult read = plist::readFile(path);
        EXPECT_TRUE(read.ok()) << read.error.toStdString();
        return Record(read.value.toMap()).items();
    }
    // The resident runs with no arguments and uses the offscreen platform, so it needs no display.
    // The vorozo.* logging rules make it print "listening on" to stderr, which is the readiness
    // signal polled for up to 30 s.
    bool startResident(const QHash<QString, QString> &extraEnv = {})
    {
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorozo.*=true"));
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        m_resident.setProcessEnvironment(env);
        m_resident.start(QStringLiteral(VOROZO_BINARY), {});
        return test::waitUntil(
            [this] {
                // readAllStandardError gives only the new bytes, so they are appended to m_log.
                // That keeps the wait working and gives the failure message the whole log.
                m_log += QString::fromUtf8(m_resident.readAllStandardError());
                return m_log.contains(QStringLiteral("listening on"));
            },
            30000);
    }

    QTemporaryDir m_home, m_runtime;
    QProcessEnvironment m_env;
    QString m_common;
    QProcess m_resident;
    QString m_log;
};

// The reported item number is the new record's zero-based position, which is the old count. A
// common of 12 items reports "item 12". Cases cover stdin via "-" (trailing newline kept), "--"
// making "-x" text, the "--to=common" form, and CRLF kept as is.
TEST_F(CliAddTest, WithoutARunningVorozoTheTextGoesToTheEndOfCommon)
{
    struct Case {
        QStringList args;
        QByteArray input;
        QString added;
    };
    const Case cases[] = {
        {{"add", "abc"}, {}, QStringLiteral("abc")},
        {{"add", "-"}, "一行目\n二行目\n", QStringLiteral("一行目\n二行目\n")},
        {{"add", "--to", "common", "--", "-x"}, {}, QStringLiteral("-x")},
        {{"add", "--to=common", "100%\r\nです"}, {}, QStringLiteral("100%\r\nです")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QList<Record> before = items(m_common);
        const test::CliResult run = vorozo(c.args, c.input);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("Vorozo is not running: added to common as item %1\n").arg(before.size()));
        const QList<Record> after = items(m_common);
        ASSERT_EQ(after.size(), before.size() + 1);
        // The earlier records stay unchanged and in their order; the only change is the appended
        // one.
        EXPECT_EQ(after.mid(0, before.size()), before);
        EXPECT_EQ(after.last(), test::text(c.added));
    }
}

// Usage errors exit 2, the other refusals exit 1, and stdout stays empty in every case. Common is
// compared byte for byte once, after all the cases, so none of them may have touched it.
TEST_F(CliAddTest, RefusalsSayWhyAndChangeNothing)
{
    struct Case {
        QStringList args;
        QByteArray input;
        int status;
        const char *said;
    };
    const Case cases[] = {
        {{"add", "--to", "app", "abc"}, {}, 1, "--to app needs the running Vorozo"},
        {{"add", "--to", "nowhere", "abc"},
         {},
         2,
         "vorozo add: --to takes common or app, not 'nowhere' (see vorozo add --help)"},
        {{"add", "--to"}, {}, 2, "vorozo add: --to needs common or app"},
        {{"add", "one", "two"}, {}, 2, "one argument"},
        {{"add", "--bogus", "abc"}, {}, 2, "unknown option --bogus"},
        {{"add", ""}, {}, 1, "the text is empty"},
        {{"add", "-"}, {}, 1, "the text is empty"},
        {{"add"}, {}, 1, "DISPLAY is not set"},
        {{"add", "a\u0001b"}, {}, 1, "nothing was added: cannot save common"},
    };
    const QByteArray before = test::readFile(m_common);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const test::CliResult run = vorozo(c.args, c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said))) << run.err.toStdString();
        // A usage error is one line of stderr.
        if (c.status == 2) {
            EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << "a usage error is one line";
        }
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_EQ(test::readFile(m_common), before);

    // An unreadable common is left as it is.
    const QByteArray garbage = "<plist><dict><key>MenuItems</key>";
    // A truncated plist that cannot be read. The add must refuse and must not overwrite it.
    test::writeFile(m_common, garbage);
    const test::CliResult run = vorozo({QStringLiteral("add"), QStringLiteral("abc")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot read"))) << run.err.toStdString();
    EXPECT_EQ(test::readFile(m_common), garbage);
}

// A full disk: the add fails and says so, and common stays byte for byte,
// though its new contents are small enough to sit in a write buffer.
TEST_F(CliAddTest, AFullDiskKeepsCommonAndFails)
{
    const QByteArray before = test::readFile(m_common);
    const QStringList filesBefore = QDir(QFileInfo(m_common).absolutePath()).entryList(QDir::Files);
    // The file size limit equals the current size of common. Writing common with one more record
    // needs more bytes than that, so the save must fail.
    const rlim_t limit = rlim_t(before.size());
    const test::CliResult run =
        vorozo({QStringLiteral("add"), QStringLiteral("abc")}, {}, [limit] { test::limitFileSizeOfThisChild(limit); });
    // The error names common's path, and the folder's file list is unchanged, so the failed save
    // leaves no extra file behind.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("nothing was added: cannot save common: ") + m_common
                                 + QStringLiteral(": cannot write: ")))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(test::readFile(m_common), before);
    EXPECT_EQ(QDir(QFileInfo(m_common).absolutePath()).entryList(QDir::Files), filesBefore);
}

// Many adds at once without a running Vorozo: each reads common, adds its
// record and writes common whole; none may lose another's record.
TEST_F(CliAddTest, ConcurrentAddsKeepEveryRecord)
{
    // All 50 processes are started before any is waited on, so their read-add-write cycles
    // overlap.
    constexpr int kAdds = 50;
    const qsizetype before = items(m_common).size();
    std::vector<std::unique_ptr<QProcess>> adds;
    for (int i = 0; i < kAdds; ++i) {
        auto &p = adds.emplace_back(std::make_unique<QProcess>());
        p->setProcessEnvironment(m_env);
        p->setWorkingDirectory(m_home.path());
        p->start(QStringLiteral(VOROZO_BINARY), {QStringLiteral("add"), QStringLiteral("record %1").arg(i)});
    }
    for (int i = 0; i < kAdds; ++i) {
        QProcess &p = *adds[i];
        // Each add gets up to 120 s, because all of them compete for the same file.
        ASSERT_TRUE(p.waitForFinished(120000)) << i;
        EXPECT_EQ(p.exitCode(), 0) << i << ": " << p.readAllStandardError().toStdString();
    }
    QStringList titles;
    // New records are appended after the old ones. Sorting the titles ignores arrival order, and
    // the equality check then shows each one stored exactly once.
    for (const Record &r : items(m_common).mid(before))
        titles << r.title();
    titles.sort();
    QStringList expected;
    for (int i = 0; i < kAdds; ++i)
        expected << QStringLiteral("record %1").arg(i);
    expected.sort();
    EXPECT_EQ(titles, expected);
}

// With the resident up, the reply lacks the "Vorozo is not running:" prefix. That shows the
// running copy did the add.
TEST_F(CliAddTest, TheRunningVorozoAddsAndAnswers)
{
    ASSERT_TRUE(startResident()) << m_log.toStdString();
    const QList<Record> before = items(m_common);
    const QString text = QStringLiteral("常駐先へ\n二行目 100%");
    test::CliResult run = vorozo({QStringLiteral("add"), text});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("added to common as item %1\n").arg(before.size()));
    EXPECT_EQ(items(m_common).last(), test::text(text));
    // `vorozo list` shows the record under the same number.
    const test::CliResult list = vorozo({QStringLiteral("list")});
    // The C++ literal turns into the regex \\n, which matches a backslash followed by n, so `list`
    // shows the newline escaped. The row is number, "text", then the text.
    EXPECT_TRUE(list.out.contains(
        QRegularExpression(QStringLiteral("(^|\n)%1 +text +常駐先へ\\\\n二行目 100%").arg(before.size()))))
        << list.out.toStdString();

    // The application in front as the running copy tracks it: here Vorozo
    // itself, whose seeded menu gets the text at its end.
    const QString ownMenu = m_home.filePath(QStringLiteral("ZedovaDaze/org.vorozo.Vorozo.plist"));
    const qsizetype ownBefore = items(ownMenu).size();
    // Under the offscreen platform the front application is Vorozo itself. `--to app` therefore
    // appends to org.vorozo.Vorozo.plist and reports its old item count.
    run = vorozo({QStringLiteral("add"), QStringLiteral("--to"), QStringLiteral("app"), QStringLiteral("x")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("added to org.vorozo.Vorozo as item %1").arg(ownBefore)))
        << run.out.toStdString();
    EXPECT_EQ(items(ownMenu).last(), test::text(QStringLiteral("x")));

    // A refusal of the running copy is an error here.
    const QByteArray garbage = "<plist><dict><key>MenuItems</key>";
    // Common is unreadable while the resident runs. The resident's refusal comes back as exit 1
    // with its reason, common stays untouched, and the resident keeps running.
    test::writeFile(m_common, garbage);
    run = vorozo({QStringLiteral("add"), QStringLiteral("abc")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("nothing was added: cannot read"))) << run.err.toStdString();
    EXPECT_EQ(test::readFile(m_common), garbage);
    EXPECT_EQ(m_resident.state(), QProcess::Running);
}

// The running Vorozo stores the text and is killed before it answers. The
// command line, finding it gone, would write the text itself: it is stored
// once all the same. A Vorozo that died before a request came still leaves
// the command line to add the text.
TEST_F(CliAddTest, AVorozoKilledBeforeAnsweringLeavesTheTextStoredOnce)
{
    // The environment variable makes the resident stop before it replies to an add, as described
    // above.
    ASSERT_TRUE(startResident({{QStringLiteral("VOROZO_TEST_KILL_BEFORE_ANSWER"), QStringLiteral("add")}}))
        << m_log.toStdString();
    const qsizetype before = items(m_common).size();
    // Counts records by title, so the check finds duplicates wherever they sit.
    const auto count = [this](const QString &title) {
        const QList<Record> all = items(m_common);
        return std::count_if(all.cbegin(), all.cend(), [&](const Record &r) { return r.title() == title; });
    };
    test::CliResult run = vorozo({QStringLiteral("add"), QStringLiteral("once")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The command line exits 0 and says it did "not add again", even though it got no answer.
    EXPECT_TRUE(run.out.contains(QStringLiteral("not added again"))) << run.out.toStdString();
    ASSERT_TRUE(m_resident.waitForFinished(10000));
    // CrashExit shows the resident died rather than quitting normally.
    EXPECT_EQ(m_resident.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(count(QStringLiteral("once")), 1);
    EXPECT_EQ(items(m_common).size(), before + 1);

    // With the resident gone, the add takes the direct path. It gets position before + 1, because
    // "once" took position before.
    run = vorozo({QStringLiteral("add"), QStringLiteral("after")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              QStringLiteral("Vorozo is not running: added to common as item %1\n").arg(before + 1).toStdString());
    EXPECT_EQ(count(QStringLiteral("after")), 1);
}

}  // namespace
