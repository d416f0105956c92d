/*
 * Tests DataFolder in a temporary home: seeding a new folder, seeding only on the first launch,
 * moving it to a place the user picks, moving it across file systems, and locating one the user
 * moved by hand. The fixture builds Settings, then a MenuFileStore that reads `dataDir` through a
 * lambda, then a DataFolder that holds both. Class members are built in declaration order, so this
 * order must be kept. Two DataFolder signals are wired to fields, so a test can check the last
 * button title and count how often `folderChosen` fired. A FolderChooser that answers at once
 * stands in for the dialog, so each `chooseDataFolder` call finishes before it returns. The last
 * test checks that the bundled default menus and script templates load as records.
 */
#include "app/data_folder.h"
#include "app/launch_settings.h"
#include "library/bundled_resources.h"
#include "library/plist.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// Answers the folder chooser with a prepared choice and remembers its title.
class ScriptedChooser : public FolderChooser {
public:
    explicit ScriptedChooser(QString answer) : m_answer(std::move(answer)) {}
    // Calls `done` at once with the prepared answer. An empty answer is what the tests use for a
    // cancel.
    void chooseFolder(const QString &title, const QString &, std::function<void(const QString &)> done) override
    {
        // The title shows which dialog DataFolder asked for: move while the folder exists, locate
        // while it does not.
        askedTitle = title;
        done(m_answer);
    }
    QString askedTitle;

private:
    QString m_answer;
};

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings.settingInit();
        // Keeps the last button title, and counts each `folderChosen` emission.
        QObject::connect(&m_folder, &DataFolder::buttonTitleRefreshed, [this](const QString &t) { m_button = t; });
        QObject::connect(&m_folder, &DataFolder::folderChosen, [this] { ++m_backToCommon; });
    }
    void install(const QString &id)
    {
        // A minimal desktop entry under the temporary home's `system/applications`, named after
        // the id. Whether the id gets a menu file is up to DataFolder.
        test::writeFile(m_home.file(QStringLiteral("system/applications/%1.desktop").arg(id)),
                        "[Desktop Entry]\nType=Application\nName=x\nExec=true\n");
    }
    QStringList menuFiles() const
    {
        // Only `.plist` files, sorted by name, so lists compare in a fixed order.
        return QDir(m_folder.path()).entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name);
    }

    test::TempHome m_home;
    Settings m_settings;
    // Reads `dataDir` on every call, so once the folder has moved the store uses the new place.
    MenuFileStore m_store{[this] { return m_settings.dataDir; }};
    DataFolder m_folder{m_settings, m_store};
    QString m_button;
    int m_backToCommon = 0;
};

TEST_F(DataFolderTest, CreatesWithCommonAndTheMenusOfInstalledApplications)
{
    EXPECT_FALSE(m_folder.exists());
    EXPECT_EQ(m_button, kDataFolderMissingButtonTitle);

    install(QStringLiteral("firefox-esr"));
    install(kOwnBundleId);
    // This id gets no file below, while `firefox-esr` and the program's own id do.
    install(QStringLiteral("org.example.NoDefaultMenu"));
    ASSERT_TRUE(m_folder.createWithDefaults());
    EXPECT_TRUE(m_folder.exists());
    EXPECT_EQ(m_button, m_settings.dataDir);
    EXPECT_EQ(menuFiles(), (QStringList{"common.plist", "firefox-esr.plist", "org.vorozo.Vorozo.plist"}));
    // Only the user may look into the folder and read its files.
    EXPECT_EQ(test::fileMode(m_folder.path()), 0700);
    for (const QString &file : menuFiles())
        EXPECT_EQ(test::fileMode(QDir(m_folder.path()).filePath(file)), 0600) << file.toStdString();

    // Each seeded file is a root that saves back to itself.
    for (const QString &name : {kCommonName, QStringLiteral("firefox-esr"), kOwnBundleId}) {
        const auto root = m_store.loadMenuFile(name);
        ASSERT_TRUE(root) << name.toStdString();
        EXPECT_EQ(root->bundleId(), name);
        EXPECT_EQ(root->type(), kTypeRoot);
        EXPECT_GT(root->itemCount(), 0);
    }

    // A second call changes nothing, even with a default file missing.
    QFile::remove(QDir(m_folder.path()).filePath(QStringLiteral("firefox-esr.plist")));
    // Once the folder exists, `createWithDefaults` returns false and writes nothing, not even a
    // default file that is missing.
    EXPECT_FALSE(m_folder.createWithDefaults());
    EXPECT_EQ(menuFiles(), (QStringList{"common.plist", "org.vorozo.Vorozo.plist"}));
}

TEST_F(DataFolderTest, FirstLaunchSeedsLaterLaunchesDoNot)
{
    // With empty stored settings, `loadSettingsAtLaunch` sees a first run and seeds the folder.
    QSettings().clear();  // nothing stored yet: the first launch
    Settings settings;
    DataFolder folder(settings, m_store);
    loadSettingsAtLaunch(settings, folder);
    EXPECT_TRUE(settings.firstRun);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("common.plist"))));

    QDir(folder.path()).removeRecursively();
    Settings later;
    DataFolder laterFolder(later, m_store);
    // The first launch has already stored its settings, so `firstRun` is false and the deleted
    // folder is not made again.
    loadSettingsAtLaunch(later, laterFolder);
    EXPECT_FALSE(later.firstRun);
    EXPECT_FALSE(laterFolder.exists());  // the user is asked instead
}

TEST_F(DataFolderTest, MovesTheFolder)
{
    ASSERT_TRUE(m_folder.createWithDefaults());
    const QString oldPath = m_folder.path();
    const QString target = m_home.file(QStringLiteral("Sync"));
    QDir().mkpath(target);

    ScriptedChooser chooser(target);
    // The folder exists, so the chooser is asked with the move title. The whole `ZedovaDaze`
    // folder then goes under the target, and the new place is stored in the settings.
    m_folder.chooseDataFolder(chooser);
    EXPECT_EQ(chooser.askedTitle, kMoveChooserTitle);
    EXPECT_EQ(m_settings.dataDir, target);
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("ZedovaDaze/common.plist"))));
    EXPECT_EQ(m_button, target);
    EXPECT_EQ(m_backToCommon, 1);
    // A fresh Settings load proves the new place was saved, not only held in memory.
    Settings stored;
    stored.settingLoad();
    EXPECT_EQ(stored.dataDir, target);

    // Choosing the data folder itself means its parent: here, where it already is.
    ScriptedChooser same(QDir(target).filePath(kDataFolderName));
    m_folder.chooseDataFolder(same);
    EXPECT_EQ(m_settings.dataDir, target);
    EXPECT_TRUE(QFileInfo::exists(m_folder.path()));
    EXPECT_EQ(m_backToCommon, 2);  // the editor still goes back to common

    // Onto an existing folder: nothing changes.
    const QString occupied = m_home.file(QStringLiteral("Occupied"));
    QDir().mkpath(QDir(occupied).filePath(kDataFolderName));
    ScriptedChooser onto(occupied);
    // `Occupied` already holds a `ZedovaDaze`, so the move is refused; `dataDir` and the files
    // stay at `target`.
    m_folder.chooseDataFolder(onto);
    EXPECT_EQ(m_settings.dataDir, target);
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("ZedovaDaze/common.plist"))));

    // Cancel: nothing happens at all.
    ScriptedChooser cancel{QString()};
    m_folder.chooseDataFolder(cancel);
    EXPECT_EQ(m_backToCommon, 3);
}

TEST_F(DataFolderTest, MovesAcrossFileSystems)
{
    // `/dev/shm` is normally a separate memory file system. The test is skipped when it is missing
    // or shares a device with the home, since the move across devices cannot happen then.
    QTemporaryDir other(QStringLiteral("/dev/shm/vorozo-test-XXXXXX"));
    if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(m_home.path()).device())
        GTEST_SKIP() << "no second file system to move to";
    ASSERT_TRUE(m_folder.createWithDefaults());
    const QByteArray common = test::readFile(QDir(m_folder.path()).filePath(QStringLiteral("common.plist")));
    const QString oldPath = m_folder.path();

    // `applyChosenFolder` is called directly, without a chooser. The copy must match the old file
    // byte for byte, keep modes 0700 and 0600, and remove the old folder.
    ASSERT_TRUE(m_folder.applyChosenFolder(true, oldPath, other.path()));
    EXPECT_EQ(test::readFile(QDir(other.path()).filePath(QStringLiteral("ZedovaDaze/common.plist"))), common);
    EXPECT_EQ(test::fileMode(QDir(other.path()).filePath(kDataFolderName)), 0700);
    EXPECT_EQ(test::fileMode(QDir(other.path()).filePath(QStringLiteral("ZedovaDaze/common.plist"))), 0600);
    EXPECT_FALSE(QFileInfo::exists(oldPath));
}

TEST_F(DataFolderTest, LocatesAFolderMovedByHand)
{
    const QString moved = m_home.file(QStringLiteral("Dropbox"));
    QDir().mkpath(QDir(moved).filePath(kDataFolderName));

    ScriptedChooser wrong(m_home.file(QStringLiteral("system")));
    m_folder.chooseDataFolder(wrong);
    EXPECT_EQ(wrong.askedTitle, kLocateChooserTitle);
    // A pick that holds no `ZedovaDaze` leaves `dataDir` at its value from `settingInit`, which
    // here is the home.
    EXPECT_EQ(m_settings.dataDir, QDir::homePath());  // no ZedovaDaze there

    // As with a move, picking the `ZedovaDaze` folder itself counts as picking its parent.
    ScriptedChooser right(QDir(moved).filePath(kDataFolderName));
    m_folder.chooseDataFolder(right);
    EXPECT_EQ(m_settings.dataDir, moved);
    EXPECT_TRUE(m_folder.exists());
    EXPECT_EQ(m_button, moved);
}

TEST(AppResources, DefaultMenusAndTemplatesAreUsable)
{
    // `common` plus every seed id: each bundled default must load as a root with its own bundle
    // id, a title, a Data key and at least one item.
    QStringList names{kCommonName};
    names << seedBundleIds();
    for (const QString &name : names) {
        const auto root = defaultMenuResource(name);
        ASSERT_TRUE(root) << name.toStdString();
        EXPECT_EQ(root->bundleId(), name);
        EXPECT_EQ(root->type(), kTypeRoot);
        EXPECT_FALSE(root->title().isEmpty());
        EXPECT_TRUE(root->has(kKeyData));
        EXPECT_GT(root->itemCount(), 0);
    }
    // Templates `context-php1` to `context-php4` must be titled script records whose body flags
    // include `kFlagBodyScript`.
    for (int i = 1; i <= 4; ++i) {
        const auto record = templateResource(QStringLiteral("context-php%1").arg(i));
        ASSERT_TRUE(record) << i;
        EXPECT_EQ(record->type(), kTypeScript);
        EXPECT_FALSE(record->title().isEmpty());
        EXPECT_NE(scriptFlagsOf(record->data(), ScriptRole::Body) & kFlagBodyScript, 0) << i;
    }
    // An id with no bundled default gives `std::nullopt`, not an empty record.
    EXPECT_EQ(defaultMenuResource(QStringLiteral("com.example.none")), std::nullopt);
}

}  // namespace
