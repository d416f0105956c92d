// The first and later launches of the real program in a home of the test's
// own, with no desktop entry of Vorozo installed (as when the binary is run
// straight from a build): what it seeds and what Vorozo.conf holds after.
#include "app/launch_settings.h"
#include "core/settings.h"
#include "library/bundled_resources.h"
#include "platform/desktop_entries.h"
#include "popup/popup_assembly.h"
#include "support/temp_home.h"
#include "support/vorozo_cli.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

class LaunchSettingsTest : public ::testing::Test {
protected:
    // Settings in this process read the program's Vorozo.conf while the test runs.
    void SetUp() override
    {
        m_configBefore = QFileInfo(QFileInfo(QSettings().fileName()).absolutePath()).absolutePath();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.file(QStringLiteral(".config")));
    }
    void TearDown() override { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_configBefore); }
    static QStringList loadedDisable()
    {
        Settings settings;
        settings.settingLoad();
        return settings.disable;
    }
    QString confPath() const { return m_home.file(QStringLiteral(".config/Vorozo/Vorozo.conf")); }
    QVariant storedDisable() const { return QSettings(confPath(), QSettings::IniFormat).value("Disable"); }
    void launch()
    {
        const test::CliResult r = test::runVorozo(m_home.path(), {QStringLiteral("list")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    // The resident program's start, which writes the settings back (a verb
    // writes them only on the first run).
    static void launchResident()
    {
        Settings settings;
        MenuFileStore store([&settings] { return settings.dataDir; });
        DataFolder folder(settings, store);
        loadSettingsAtLaunch(settings, folder);
    }

    test::TempHome m_home;
    QString m_configBefore;
};

TEST_F(LaunchSettingsTest, FirstRunSeedsVorozosOwnMenuAndStoresTheDefaultExclusions)
{
    ASSERT_FALSE(isApplicationInstalled(kOwnBundleId));
    launch();

    const QDir data(m_home.file(QStringLiteral("ZedovaDaze")));
    EXPECT_TRUE(QFileInfo::exists(data.filePath(kOwnBundleId + QStringLiteral(".plist"))));
    EXPECT_TRUE(QFileInfo::exists(data.filePath(QStringLiteral("common.plist"))));

    EXPECT_FALSE(test::readFile(confPath()).contains("@Invalid"));
    EXPECT_EQ(storedDisable().toStringList(), Settings::defaultDisable());

    // A second launch reads the list back as it is.
    launch();
    EXPECT_EQ(storedDisable().toStringList(), Settings::defaultDisable());
}

TEST_F(LaunchSettingsTest, AnUnreadableListIsRepairedAndAUsersListKept)
{
    const struct {
        const char *stored;
        QStringList expected;
    } cases[] = {
        {"@Invalid()", Settings::defaultDisable()},
        {"@ByteArray(org.remmina.Remmina)", Settings::defaultDisable()},
        {"org.example.Mine, vncviewer", {"org.example.Mine", "vncviewer"}},
        {"org.example.Mine", {"org.example.Mine"}},
        {"", {}},  // the user excludes nothing
    };
    launch();  // the first run makes the data folder the later ones list
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        test::writeFile(confPath(), QByteArray("[General]\nVersion=0.1.0\nDisable=") + c.stored + "\n");
        launchResident();
        EXPECT_EQ(loadedDisable(), c.expected);
        // The value written back reads the same again, and is never "@Invalid()".
        EXPECT_FALSE(test::readFile(confPath()).contains("@Invalid"));
        launchResident();
        EXPECT_EQ(loadedDisable(), c.expected);
    }
}

TEST_F(LaunchSettingsTest, VerbsAfterTheFirstRunLeaveTheSettingsFileAsItIs)
{
    launch();  // the first run stores the settings
    // As the running program (or the user) left it: keys in an order and a
    // form of its own, with a value of its own, and an old time stamp, so
    // that any write at all shows in the bytes or the time.
    const QByteArray stored =
        "[General]\nPasteKeys=kitty=ctrl+shift+v\nVersion=0.1.0\nDataDir=" + m_home.path().toUtf8() + "\n";
    test::writeFile(confPath(), stored);
    const QDateTime longAgo = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        QFile conf(confPath());
        ASSERT_TRUE(conf.open(QIODevice::ReadWrite));
        ASSERT_TRUE(conf.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    const QString exportDir = m_home.file(QStringLiteral("exported"));
    ASSERT_TRUE(QDir().mkpath(exportDir));
    const QStringList verbs[] = {
        {QStringLiteral("list")},
        {QStringLiteral("list"), QStringLiteral("no-such-menu")},
        {QStringLiteral("export"), QStringLiteral("common"), QStringLiteral("0"), exportDir},
        {QStringLiteral("doctor")},
    };
    for (const QStringList &verb : verbs) {
        SCOPED_TRACE(verb.join(QLatin1Char(' ')).toStdString());
        test::runVorozo(m_home.path(), verb);
        EXPECT_EQ(test::readFile(confPath()), stored);
        EXPECT_EQ(QFileInfo(confPath()).lastModified(), longAgo);
    }
}

TEST(DefaultExclusions, CoverRemoteDesktopAndVirtualMachineWindows)
{
    // Front-application ids as the workspace gives them: GTK application
    // ids, desktop entry ids and WM_CLASS classes.
    const struct {
        const char *frontId;
        bool excluded;
    } cases[] = {
        {"org.remmina.Remmina", true},
        {"org.gnome.Connections", true},
        {"org.gnome.vinagre", true},
        {"vinagre", true},
        {"org.virt-manager.virt-viewer", true},
        {"remote-viewer", true},
        {"org.virt-manager.virt-manager", true},
        {"virt-manager", true},
        {"VirtualBox Machine", true},
        {"virtualbox", true},
        {"vmware-workstation", true},
        {"xfreerdp", true},
        {"xtigervncviewer", true},
        {"TigerVNC Viewer", true},
        {"org.gnome.TextEditor", false},
        {"firefox-esr", false},
        {"org.vorozo.Vorozo", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isDisabledBundle(QString::fromUtf8(c.frontId), Settings::defaultDisable()), c.excluded) << c.frontId;
}

}  // namespace
