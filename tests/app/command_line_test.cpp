// Runs the real vorozo program in a fresh home.
#include "support/temp_home.h"
#include "support/unprivileged_child.h"
#include "support/vorozo_cli.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace vorozo;

namespace {

using ProcessResult = test::CliResult;

// Each test gets its own temporary home. `vorozo()` runs the built program there through the
// shared helper. `doctor()` starts the program itself, so it can strip the display variables and
// run a setup step inside the child.
class CommandLineTest : public ::testing::Test {
protected:
    ProcessResult vorozo(const QStringList &args) { return test::runVorozo(m_home.path(), args); }
    // What `vorozo doctor` says, without an X display to look at.
    QString doctor(const std::function<void()> &childSetup = {})
    {
        QProcess p;
        // The setup step runs in the forked child before it execs the program; the tests that need
        // it pass one that drops root.
        if (childSetup)
            p.setChildProcessModifier(childSetup);
        QProcessEnvironment env = test::homeEnvironment(m_home.path());
        // Both variables are removed, so the report does not depend on an X or Wayland session
        // that the test runner may have.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VOROZO_BINARY), {QStringLiteral("doctor")});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void. A timeout still returns whatever output was read.
        EXPECT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0);
        // Only standard output is returned; standard error is not read.
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString dataFile(const QString &name) const { return m_home.filePath(QStringLiteral("ZedovaDaze/") + name); }

    QTemporaryDir m_home;
};

// A fresh home has no data folder, so this first `list` seeds `common.plist`. With no name it
// lists that file: a header with `[common]`, rows numbered from 0, and nested rows indented two
// spaces with their path, as in `0/0`.
TEST_F(CommandLineTest, ListShowsTheSeededCommonInAFreshHome)
{
    const ProcessResult run = vorozo({QStringLiteral("list")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 5);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[common]"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0 "))) << lines[1].toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\n  0/0"))) << "nested records are indented with their path";
    EXPECT_TRUE(QFileInfo::exists(dataFile(QStringLiteral("common.plist"))));
}

TEST_F(CommandLineTest, AFirstRunKeepsTheFolderAndFilesToTheUser)
{
    const ProcessResult run = vorozo({QStringLiteral("list")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The first run creates the folder as 0700 and both files it writes as 0600.
    EXPECT_EQ(test::fileMode(m_home.filePath(QStringLiteral("ZedovaDaze"))), 0700);
    EXPECT_EQ(test::fileMode(dataFile(QStringLiteral("common.plist"))), 0600);
    EXPECT_EQ(test::fileMode(m_home.filePath(QStringLiteral(".config/Vorozo/Vorozo.conf"))), 0600);
    // If this fails, `doctor()` runs a second time, only to print its report.
    EXPECT_FALSE(doctor().contains(QLatin1String("warning"))) << doctor().toStdString();
}

TEST_F(CommandLineTest, DoctorWithoutADisplaySaysWhatIsMissing)
{
    // With neither variable set, both X checks fail and name DISPLAY. No `front app:` line appears
    // at all, yet the data folder line is still printed.
    const QString report = doctor();
    EXPECT_TRUE(report.contains(
        QStringLiteral("input monitor:  no: there is no X display (DISPLAY is not set); Vorozo needs X11 or XWayland\n"
                       "key injection:  no: there is no X display\n")))
        << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("front app:"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("data folder:    "))) << report.toStdString();
}

// The folder exists before any run, with mode 0755. The doctor reports the mode and suggests
// `chmod 700`, and the mode is still 0755 afterwards.
TEST_F(CommandLineTest, AnOpenFolderTheUserMadeIsKeptButDoctorWarns)
{
    const QString folder = m_home.filePath(QStringLiteral("ZedovaDaze"));
    ASSERT_TRUE(QDir(m_home.path()).mkdir(QStringLiteral("ZedovaDaze")));
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                      | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(folder, open));
    const QString report = doctor();
    EXPECT_TRUE(report.contains(QStringLiteral("warning:")) && report.contains(QStringLiteral("0755"))
                && report.contains(QStringLiteral("chmod 700")))
        << report.toStdString();
    EXPECT_EQ(test::fileMode(folder), 0755);
}

// The stored DataDir `menus` is relative. The doctor reports the default `ZedovaDaze` under the
// home instead, and warns with the refused value in quotes.
TEST_F(CommandLineTest, DoctorSaysWhenTheStoredDataFolderPlaceIsRefused)
{
    // A relative place would depend on the folder Vorozo was started in.
    test::writeFile(m_home.filePath(QStringLiteral(".config/Vorozo/Vorozo.conf")),
                    "[General]\nVersion=0\nDataDir=menus\n");
    const QString report = doctor();
    EXPECT_TRUE(report.contains(QStringLiteral("data folder:    ")
                                + QDir(m_home.path()).filePath(QStringLiteral("ZedovaDaze"))))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("warning:")) && report.contains(QStringLiteral("\"menus\""))
                && report.contains(QStringLiteral("not an absolute path")))
        << report.toStdString();
}

// A data folder place that cannot hold the menus is named for what it is,
// by `vorozo list` (which fails) and by `vorozo doctor`, and is left as it is.
TEST_F(CommandLineTest, ADataFolderThatCannotBeUsedIsNamedForWhatItIs)
{
    // Root can read a folder of mode 000, so this case needs children running as the unprivileged
    // user; when they cannot, the test is skipped.
    if (!test::childrenCanDropRoot())
        GTEST_SKIP() << "this runs as root and cannot start a child as user " << test::kUnprivilegedId
                     << ", so a folder of mode 000 would not stop it reading";
    // The home is handed to that user first, so the child can create the folder and its settings.
    ASSERT_TRUE(test::giveToChildUser(m_home.path()));
    const auto asUser = [this](const QStringList &args) {
        return test::runVorozo(m_home.path(), args, test::dropRootInThisChild);
    };
    ASSERT_EQ(asUser({QStringLiteral("list")}).status, 0);  // the first run, which seeds the folder
    const QString folder = m_home.filePath(QStringLiteral("ZedovaDaze"));

    struct Case {
        const char *place;
        std::function<void()> make;
        QString listSays, doctorSays;
    };
    // Each case leaves a different thing at the folder's place: nothing, a plain file holding
    // `mine`, or an empty folder of mode 000 owned by the child user. Each case gives the text
    // `list` must print after `the data folder ` and a line the doctor must print.
    const Case cases[] = {
        {"missing", [] {}, folder + QStringLiteral(" does not exist"), folder + QStringLiteral(" (missing)\n")},
        {"a file", [&] { test::writeFile(folder, "mine"); }, folder + QStringLiteral(" is a file, not a folder"),
         QStringLiteral("problem:        the data folder ") + folder + QStringLiteral(" is a file, not a folder")},
        {"a folder of mode 000",
         [&] {
             ASSERT_TRUE(QDir().mkdir(folder) && test::giveToChildUser(folder));
             // An empty permission set gives mode 000.
             ASSERT_TRUE(QFile::setPermissions(folder, {}));
         },
         folder + QStringLiteral(" cannot be read: Permission denied"),
         QStringLiteral("problem:        the data folder ") + folder
             + QStringLiteral(" cannot be read: Permission denied")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place);
        // Clears whatever the previous case left at the place, a file or a folder, so each `make`
        // starts from nothing.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        c.make();
        // The mode and contents are taken before the runs, so the checks after them prove that
        // neither `list` nor `doctor` touched the place.
        const int modeBefore = test::fileMode(folder);
        const QByteArray fileBefore = test::readFile(folder);

        const ProcessResult list = asUser({QStringLiteral("list")});
        EXPECT_EQ(list.status, 1);
        EXPECT_TRUE(list.err.contains(QStringLiteral("vorozo: the data folder ") + c.listSays))
            << list.err.toStdString();
        EXPECT_TRUE(list.out.isEmpty()) << list.out.toStdString();
        // The doctor also runs as the unprivileged user; as root it could read the mode 000
        // folder.
        const QString report = doctor(test::dropRootInThisChild);
        EXPECT_TRUE(report.contains(c.doctorSays)) << report.toStdString();

        EXPECT_EQ(test::fileMode(folder), modeBefore);
        EXPECT_EQ(test::readFile(folder), fileBefore);
    }
}

// A root of type 100 holds a folder (3) with a text (1) in it, a separator (2) and a script (6).
// The header counts only the three top-level items. Each row has a 14-wide path column and a
// 10-wide kind column: `0` plus 13 spaces, `  0/0` plus 9 spaces, `folder` plus 4, `separator`
// plus 1. Tabs in titles print as `\t`, and the separator with no title prints as a rule.
TEST_F(CommandLineTest, ListShowsKindsTitlesAndEscapes)
{
    vorozo({QStringLiteral("list")});  // creates the data folder
    test::writeFile(
        dataFile(QStringLiteral("org.example.App.plist")),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>BandleID</key><string>org.example.App</string><key>Title</key><string>Example</string>"
        "<key>Type</key><integer>100</integer><key>MenuItems</key><array>"
        "<dict><key>Type</key><integer>3</integer><key>Title</key><string>Folder</string><key>MenuItems</key><array>"
        "<dict><key>Type</key><integer>1</integer><key>Title</key><string>a\tb\tc</string></dict></array></dict>"
        "<dict><key>Type</key><integer>2</integer></dict>"
        "<dict><key>Type</key><integer>6</integer><key>Title</key><string>Today</string><key>Data</key><string>echo "
        "1;</string></dict>"
        "</array></dict></plist>\n");
    const ProcessResult run = vorozo({QStringLiteral("list"), QStringLiteral("org.example.App")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Example  [org.example.App]  3 items\n"
                                      "0             folder    Folder\n"
                                      "  0/0         text      a\\tb\\tc\n"
                                      "1             separator ────\n"
                                      "2             php       Today\n"));
}

// Failures about menu files or the folder exit 1, and usage errors exit 2 as a single line on
// stderr. Standard output stays empty in every case.
TEST_F(CommandLineTest, ErrorsGoToStderrWithStatusOne)
{
    vorozo({QStringLiteral("list")});
    test::writeFile(dataFile(QStringLiteral("broken.plist")),
                    "<?xml version=\"1.0\"?>\n<plist>\n<dict><key>x</key>\n<integer>12abc</integer></dict></plist>");

    struct Case {
        QStringList args;
        int status;
        const char *message;
    };
    // `../ZedovaDaze/common` is refused although it would reach the seeded file; `1e12` passes as
    // a number but is over the 3600-second cap.
    const Case cases[] = {
        {{"list", "nosuch"}, 1, "no menu file 'nosuch'"},
        {{"list", "broken"}, 1, "broken.plist: line 4"},
        {{"list", "../ZedovaDaze/common"}, 1, "'../ZedovaDaze/common' cannot name a menu file"},
        {{"list", "a", "b"}, 2, "vorozo list: give at most one NAME, not 2 arguments (see vorozo list --help)"},
        {{"list", "--all"}, 2, "vorozo list: unknown option --all"},
        {{"frobnicate"}, 2, "vorozo: unknown verb 'frobnicate' (see vorozo --help)"},
        {{"--frobnicate"}, 2, "vorozo: unknown option --frobnicate"},
        {{"doctor", "--wait"}, 2, "vorozo doctor: --wait needs a number of seconds"},
        {{"doctor", "--wait", "soon"}, 2, "--wait takes a number of seconds, not 'soon'"},
        {{"doctor", "--wait", "1e12"}, 2, "--wait takes at most 3600 seconds"},
        {{"doctor", "now"}, 2, "vorozo doctor: unknown argument now"},
    };
    for (const Case &c : cases) {
        const ProcessResult run = vorozo(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
        if (c.status == 2) {
            EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << "a usage error is one line: " << run.err.toStdString();
        }
        EXPECT_TRUE(run.out.isEmpty());
    }

    // After the first run has seeded the folder, a later `list` whose folder is gone does not seed
    // it again; it fails with status 1.
    QDir(m_home.filePath(QStringLiteral("ZedovaDaze"))).removeRecursively();
    const ProcessResult missing = vorozo({QStringLiteral("list")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("does not exist"))) << missing.err.toStdString();
}

}  // namespace
