// The autostart entry is the setting: written, removed and read back in the
// session's autostart folder, wherever XDG_CONFIG_HOME puts it.
#include "app/login_autostart.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// Each test gets its own temporary home; entry() is where the tests expect the autostart file when
// XDG_CONFIG_HOME does not move it, and it is compared both with LoginAutostart::entryPath() and
// with what is on disk.
class LoginAutostartTest : public ::testing::Test {
protected:
    QString entry() const { return home.file(QStringLiteral(".config/autostart/org.vorozo.Vorozo.desktop")); }

    test::TempHome home;
};

TEST_F(LoginAutostartTest, TurningOnWritesAnEntryThatRunsTheProgramAndOffRemovesIt)
{
    // The path given here is what the Exec line must carry. In the fresh home no entry exists yet,
    // so isEnabled starts false.
    LoginAutostart autostart(QStringLiteral("/opt/vorozo/bin/vorozo"));
    EXPECT_EQ(LoginAutostart::entryPath(), entry());
    EXPECT_FALSE(autostart.isEnabled());

    ASSERT_TRUE(autostart.setEnabled(true)) << autostart.error().toStdString();
    const QString written = QString::fromUtf8(test::readFile(entry()));
    // The entry must open with the [Desktop Entry] group header as its very first line, and Type
    // and Exec must each sit on a line of their own.
    EXPECT_TRUE(written.startsWith(QStringLiteral("[Desktop Entry]\n"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("\nType=Application\n"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("\nExec=/opt/vorozo/bin/vorozo\n"))) << written.toStdString();
    EXPECT_TRUE(autostart.isEnabled());
    // A second setEnabled(true) must still succeed and keep the entry, so turning on is not a
    // create that fails when the file is already there.
    ASSERT_TRUE(autostart.setEnabled(true)) << "turning it on again keeps it on";
    EXPECT_TRUE(autostart.isEnabled());

    ASSERT_TRUE(autostart.setEnabled(false)) << autostart.error().toStdString();
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(autostart.isEnabled());
    // With no entry present, turning off returns true: a missing file already counts as off.
    EXPECT_TRUE(autostart.setEnabled(false)) << "turning off what is off is no fault";
}

TEST_F(LoginAutostartTest, TheEntryLiesUnderXdgConfigHomeWhenThatIsAnAbsolutePath)
{
    const QString other = home.file(QStringLiteral("elsewhere"));
    // qputenv changes the environment of this process, so entryPath() must read XDG_CONFIG_HOME
    // each time it is called.
    qputenv("XDG_CONFIG_HOME", other.toUtf8());
    EXPECT_EQ(LoginAutostart::entryPath(), other + QStringLiteral("/autostart/org.vorozo.Vorozo.desktop"));
    LoginAutostart autostart(QStringLiteral("/usr/bin/vorozo"));
    ASSERT_TRUE(autostart.setEnabled(true)) << autostart.error().toStdString();
    EXPECT_TRUE(QFile::exists(other + QStringLiteral("/autostart/org.vorozo.Vorozo.desktop")));
    // The default place stays empty, so the write went only to the redirected folder.
    EXPECT_FALSE(QFile::exists(entry()));

    // A relative or empty value is ignored, as the base directory rules say.
    for (const char *value : {"relative/config", ""}) {
        // Both values must give the home's .config path again, since only an absolute
        // XDG_CONFIG_HOME is used.
        qputenv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(LoginAutostart::entryPath(), entry()) << value;
    }
}

TEST_F(LoginAutostartTest, AnEntryTheDesktopTurnedOffCountsAsOffAndTurningOnRestoresIt)
{
    // Each line marks an existing entry as turned off by the desktop; the spaced "Hidden = true"
    // checks that blanks around "=" are read too. setEnabled(true) must then rewrite the entry so
    // it counts as on.
    for (const char *off : {"Hidden=true", "Hidden = true", "X-GNOME-Autostart-enabled=false"}) {
        SCOPED_TRACE(off);
        test::writeFile(entry(), QByteArray("[Desktop Entry]\nType=Application\nExec=vorozo\n") + off + "\n");
        LoginAutostart autostart(QStringLiteral("/usr/bin/vorozo"));
        EXPECT_FALSE(autostart.isEnabled());
        ASSERT_TRUE(autostart.setEnabled(true));
        EXPECT_TRUE(autostart.isEnabled());
    }
    // The same keys in another group say nothing about the entry.
    test::writeFile(entry(), "[Desktop Entry]\nType=Application\nExec=vorozo\n[Desktop Action x]\nHidden=true\n");
    // Hidden=true under [Desktop Action x] belongs to another group, so the entry still reads as
    // on.
    EXPECT_TRUE(LoginAutostart(QStringLiteral("/usr/bin/vorozo")).isEnabled());
}

TEST_F(LoginAutostartTest, TheProgramPathIsQuotedAsExecRequires)
{
    // Worked cases: "/home/a b/vorozo" has a blank and is wrapped in quotes; "%" becomes "%%" even
    // without quotes, since Exec reads % as a field code.
    const struct {
        const char *program, *exec;
    } cases[] = {
        {"/usr/bin/vorozo", "/usr/bin/vorozo"},
        {"/home/a b/vorozo", "\"/home/a b/vorozo\""},
        {"/srv/100%/vorozo", "/srv/100%%/vorozo"},
        // Inside quotes " ` $ \ take a backslash, and every backslash of the
        // value is doubled.
        {"/x/$y\"z/vorozo", "\"/x/\\\\$y\\\\\"z/vorozo\""},
        {"/x/a\\b/vorozo", "\"/x/a\\\\\\\\b/vorozo\""},
    };
    // In the last case the one backslash is escaped inside the quotes to two, and the doubling of
    // every backslash makes that four in the written line.
    for (const auto &c : cases)
        EXPECT_EQ(LoginAutostart::execLine(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec)) << c.program;
}

// The entry as the desktop's own validator reads it, with a path that needs quoting.
TEST_F(LoginAutostartTest, TheWrittenEntryIsAValidDesktopEntry)
{
    // The check needs the desktop-file-validate tool; without it the test is skipped, not failed.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (tools/install-deps.sh test installs it)";
    // The path holds a blank, a percent sign and double quotes, so each quoting rule of execLine
    // shows up in the file the validator reads.
    LoginAutostart autostart(QStringLiteral("/home/a b/100% \"vorozo\"/vorozo"));
    ASSERT_TRUE(autostart.setEnabled(true)) << autostart.error().toStdString();
    QProcess validate;
    validate.start(validator, {entry()});
    // Waits up to 20 seconds for the validator; a nonzero exit means it rejected the entry, and
    // its output and the file are printed.
    ASSERT_TRUE(validate.waitForFinished(20000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString()
                                      << test::readFile(entry()).toStdString();
}

TEST_F(LoginAutostartTest, AFolderInTheWaySaysWhyAndIsLeftAlone)
{
    LoginAutostart autostart(QStringLiteral("/usr/bin/vorozo"));
    // The autostart folder is a file of the user's.
    test::writeFile(home.file(QStringLiteral(".config/autostart")), "mine");
    // With a regular file where the autostart folder should be, the folder cannot be made and
    // setEnabled returns false; the error names that path and the user's file keeps its bytes.
    EXPECT_FALSE(autostart.setEnabled(true));
    EXPECT_TRUE(autostart.error().contains(home.file(QStringLiteral(".config/autostart"))))
        << autostart.error().toStdString();
    EXPECT_EQ(test::readFile(home.file(QStringLiteral(".config/autostart"))), QByteArray("mine"));
    EXPECT_FALSE(autostart.isEnabled());

    // The entry's place holds a folder: it cannot be removed as a file.
    QFile::remove(home.file(QStringLiteral(".config/autostart")));
    // mkpath on the entry's own path makes a directory there, so removing it as a file fails,
    // setEnabled(false) reports the path, and the directory stays.
    ASSERT_TRUE(QDir().mkpath(entry()));
    EXPECT_FALSE(autostart.setEnabled(false));
    EXPECT_TRUE(autostart.error().contains(entry())) << autostart.error().toStdString();
    EXPECT_TRUE(QFileInfo(entry()).isDir());
}

}  // namespace
