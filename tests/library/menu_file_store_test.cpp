#include "library/menu_file_store.h"
#include "library/plist.h"
#include "support/file_size_limit.h"
#include "support/records.h"
#include "support/temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include <sys/stat.h>

using namespace vorozo;
using vorozo::test::readFile;
using vorozo::test::text;
using vorozo::test::writeFile;

namespace {

constexpr qint64 kWindowMs = kRacyWindowNs / 1000000;

// What the store compares to decide whether a file is still the one it read.
auto stampOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return std::make_tuple(st.st_size, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
                           st.st_ctim.tv_nsec);
}

class MenuFileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(kDataFolderName));
        m_store.onNotice = [this](const QString &text) { m_notices << text; };
    }
    QString folder() const { return QDir(m_dir.path()).filePath(kDataFolderName); }
    QString file(const QString &name) const { return QDir(folder()).filePath(name + QStringLiteral(".plist")); }
    QStringList titlesOf(const QString &name)
    {
        QStringList titles;
        if (const auto root = m_store.loadMenuFile(name)) {
            for (const Record &r : root->items())
                titles << r.title();
        }
        return titles;
    }

    // Sets the store's clock to a while after the file last changed.
    void setClockAfterChangeOf(const QString &path, qint64 ms)
    {
        m_now = QFileInfo(path).metadataChangeTime().addMSecs(ms);
    }
    // File times come from a coarse clock, which the store's clock has been
    // set ahead of: waits until a file changed now gets a later change time
    // than this one, as it would after waiting in earnest.
    void waitUntilFilesChangeAfter(const QString &path)
    {
        const QDateTime changed = QFileInfo(path).metadataChangeTime();
        const QString probe = m_dir.filePath(QStringLiteral("probe"));
        QElapsedTimer waited;
        waited.start();
        do
            writeFile(probe, "x");
        while (QFileInfo(probe).metadataChangeTime() <= changed && waited.elapsed() < 5000);
    }

    QTemporaryDir m_dir;
    QString m_dataDir = m_dir.path();
    // The store's clock: it stands still unless a test sets it.
    QDateTime m_now = QDateTime::currentDateTime();
    MenuFileStore m_store{[this] { return m_dataDir; }, [this] { return m_now; }};
    QStringList m_notices;
};

TEST_F(MenuFileStoreTest, PathsNeedTheDataFolder)
{
    EXPECT_EQ(m_store.plistBuildFullPath(QStringLiteral("common.plist")), file(QStringLiteral("common")));
    m_dataDir = m_dir.filePath(QStringLiteral("elsewhere"));
    EXPECT_EQ(m_store.plistBuildFullPath(QStringLiteral("common.plist")), QString());
    EXPECT_FALSE(QFileInfo::exists(m_store.dataFolderPath()));  // nothing is created

    // Every operation then does nothing, silently.
    EXPECT_EQ(m_store.loadMenuFile(kCommonName), std::nullopt);
    EXPECT_FALSE(m_store.plistSaveRootDic(makeRootRecord(QStringLiteral("c"), kCommonName)));
    m_store.addToListFile(kHistoryName, text(QStringLiteral("a")));
    EXPECT_FALSE(QFileInfo::exists(m_store.dataFolderPath()));
    EXPECT_TRUE(m_notices.isEmpty());
}

TEST_F(MenuFileStoreTest, SaveAndLoadRoundTrip)
{
    Record root = makeRootRecord(QStringLiteral("共通"), kCommonName);
    Record folderRecord =
        makeFolderRecord(QStringLiteral("📅 日付"), {text(QStringLiteral("a\tb\tc"), QStringLiteral("a\tb\tc data"))});
    folderRecord.set(QStringLiteral("ForeignKey"), QVariantMap{{QStringLiteral("x"), 1.5}});
    root.setItems({text(QStringLiteral("こんにちは\r\n"), QStringLiteral("こんにちは\r\n data")), folderRecord});
    ASSERT_TRUE(m_store.plistSaveRootDic(root));
    EXPECT_EQ(m_store.loadMenuFile(kCommonName), root);

    // A root without a name has no file to go to.
    Record nameless = root;
    nameless.remove(kKeyBundleId);
    EXPECT_FALSE(m_store.plistSaveRootDic(nameless));
    EXPECT_FALSE(m_store.plistSaveRootDic(std::nullopt));
}

TEST_F(MenuFileStoreTest, OnlyAPlainFileNameNamesAMenuFile)
{
    // Names come from other programs' window properties: one that is not a
    // plain file name in the data folder gets no file, neither read nor written.
    const QString good[] = {
        QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("firefox-esr"),
        QStringLiteral("jetbrains-idea-ce"),
        QStringLiteral("org.gnome.Terminal"),
        QStringLiteral("My App"),
        QStringLiteral("テキスト エディタ"),
        QStringLiteral("a..b"),
        QStringLiteral("trailing."),
        QString(kMaxMenuNameBytes, QLatin1Char('a')),
        QString(kMaxMenuNameBytes / 3, QChar(0x3042)),  // three bytes each in UTF-8
    };
    for (const QString &name : good) {
        SCOPED_TRACE(name.toStdString());
        Record root = makeRootRecord(QStringLiteral("t"), name);
        root.setItems({text(QStringLiteral("kept"))});
        EXPECT_EQ(m_store.menuFilePath(name), file(name));
        ASSERT_TRUE(m_store.plistSaveRootDic(root)) << m_store.lastError().toStdString();
        EXPECT_EQ(m_store.loadMenuFile(name), root);
    }

    // A menu file planted outside the data folder, where "../outside/pwn" would lead.
    writeFile(m_dir.filePath(QStringLiteral("outside/pwn.plist")),
              plist::write(makeRootRecord(QStringLiteral("outside"), QStringLiteral("pwn")).toVariant()));
    const auto everyFile = [this] {
        QStringList files;
        for (QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        files.sort();
        return files;
    };
    const QStringList before = everyFile();
    const QString bad[] = {
        QStringLiteral("../outside/pwn"),
        QStringLiteral("a/b"),
        QStringLiteral("/tmp/abs"),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral(".hidden"),
        QStringLiteral("line\nbreak"),
        QStringLiteral("tab\there"),
        QStringLiteral("esc\x1b[31m"),
        QStringLiteral("del\x7f"),
        QStringLiteral("c1\u0085"),
        QString(kMaxMenuNameBytes + 1, QLatin1Char('a')),
        QString(kMaxMenuNameBytes / 3 + 1, QChar(0x3042)),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
    };
    for (const QString &name : bad) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(m_store.menuFilePath(name), QString());
        ASSERT_TRUE(m_store.loadMenuFile(good[0]));  // no error left over
        EXPECT_FALSE(m_store.plistSaveRootDic(makeRootRecord(QStringLiteral("t"), name)));
        EXPECT_TRUE(m_store.lastError().contains(QLatin1String("cannot name a menu file")))
            << m_store.lastError().toStdString();
        ASSERT_TRUE(m_store.loadMenuFile(good[0]));
        EXPECT_EQ(m_store.loadMenuFile(name), std::nullopt);
        EXPECT_TRUE(m_store.lastError().contains(QLatin1String("cannot name a menu file")))
            << m_store.lastError().toStdString();
        // The message shows no control character of the name.
        for (const QChar c : m_store.lastError())
            EXPECT_NE(c.category(), QChar::Other_Control);
    }
    EXPECT_EQ(everyFile(), before);
}

TEST_F(MenuFileStoreTest, SavedFilesAreReadableByTheOwnerAlone)
{
    ASSERT_TRUE(m_store.plistSaveRootDic(makeRootRecord(QStringLiteral("c"), kCommonName)));
    m_store.addToListFile(kHistoryName, text(QStringLiteral("a copied password")));
    m_store.addToListFile(kRecentlyName, text(QStringLiteral("pasted")));
    // A file left open to everyone is closed when it is next written.
    const QString open = QStringLiteral("org.example.Open");
    writeFile(file(open), plist::write(makeRootRecord(QStringLiteral("o"), open).toVariant()));
    ASSERT_TRUE(
        QFile::setPermissions(file(open), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    Record root = *m_store.loadMenuFile(open);
    root.setItems({text(QStringLiteral("x"))});
    ASSERT_TRUE(m_store.plistSaveRootDic(root));

    for (const QString &name : {kCommonName, kHistoryName, kRecentlyName, open})
        EXPECT_EQ(test::fileMode(file(name)), 0600) << name.toStdString();
    // The next save of a file whose mode changed is not taken for an edit
    // behind the store's back.
    ASSERT_TRUE(m_store.plistSaveRootDic(root));
    EXPECT_TRUE(m_notices.isEmpty());
}

TEST_F(MenuFileStoreTest, ARootBuiltFromAnOlderFileIsNotSavedOverANewerOne)
{
    ASSERT_TRUE(m_store.plistSaveRootDic(makeRootRecord(QStringLiteral("c"), kCommonName)));
    MenuFileVersion shown;
    Record edited = m_store.loadMenuFile(kCommonName, &shown).value();
    EXPECT_EQ(shown, m_store.versionOnDisk(kCommonName));

    // Another program (another store) adds a record meanwhile.
    MenuFileStore other{[this] { return m_dataDir; }};
    Record onDisk = other.loadMenuFile(kCommonName).value();
    onDisk.setItems({text(QStringLiteral("added elsewhere"))});
    ASSERT_TRUE(other.plistSaveRootDic(onDisk));
    // This store reading the file again (as the popup does) must not make
    // the old root look current.
    EXPECT_EQ(titlesOf(kCommonName), QStringList{QStringLiteral("added elsewhere")});

    edited.setItems({text(QStringLiteral("mine"))});
    EXPECT_EQ(m_store.saveMenuFileIfUnchanged(edited, shown), MenuFileStore::SaveOutcome::ChangedOnDisk);
    EXPECT_EQ(titlesOf(kCommonName), QStringList{QStringLiteral("added elsewhere")});
    EXPECT_TRUE(m_notices.isEmpty()) << "the caller decides what to tell";

    MenuFileVersion fresh, written;
    ASSERT_TRUE(m_store.loadMenuFile(kCommonName, &fresh));
    EXPECT_EQ(m_store.saveMenuFileIfUnchanged(edited, fresh, &written), MenuFileStore::SaveOutcome::Saved);
    EXPECT_EQ(written, m_store.versionOnDisk(kCommonName));
    EXPECT_EQ(titlesOf(kCommonName), QStringList{QStringLiteral("mine")});

    // A file that was missing when the root was made counts as changed once it exists.
    const Record app = makeRootRecord(QStringLiteral("App"), QStringLiteral("org.example.app"));
    const MenuFileVersion missing = m_store.versionOnDisk(QStringLiteral("org.example.app"));
    ASSERT_TRUE(other.plistSaveRootDic(app));
    EXPECT_EQ(m_store.saveMenuFileIfUnchanged(app, missing), MenuFileStore::SaveOutcome::ChangedOnDisk);
}

TEST_F(MenuFileStoreTest, AnEditInPlaceIsSeenEvenWithTheSameSizeAndTime)
{
    // Another program rewrites the file in place, keeping its size and
    // setting its modification time back: the store must not answer from
    // what it parsed before.
    Record root = makeRootRecord(QStringLiteral("c"), kCommonName);
    root.setItems({text(QStringLiteral("aaaa"))});
    ASSERT_TRUE(m_store.plistSaveRootDic(root));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const auto age = [&] {
        QFile f(file(kCommonName));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    age();
    // Files changed moments ago are always read again; the store's clock is
    // moved past that, so that this one may be answered from memory.
    setClockAfterChangeOf(file(kCommonName), kWindowMs + 100);
    EXPECT_EQ(titlesOf(kCommonName), QStringList{QStringLiteral("aaaa")});
    EXPECT_EQ(titlesOf(kCommonName), QStringList{QStringLiteral("aaaa")});

    waitUntilFilesChangeAfter(file(kCommonName));
    QByteArray bytes = readFile(file(kCommonName));
    bytes.replace("aaaa", "bbbb");
    {
        QFile f(file(kCommonName));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    age();
    EXPECT_EQ(titlesOf(kCommonName), QStringList{QStringLiteral("bbbb")});
}

TEST_F(MenuFileStoreTest, OnlyTheWindowSinceTheLastChangeTellsAnUnseenEditApart)
{
    // A write through a shared mapping to a page already written moves none
    // of the file's times, like a second edit within one tick of a coarse
    // file clock: nothing the store can look at shows the change. A file
    // changed within the window is read again all the same; past it, the
    // root parsed before is answered.
    struct Case {
        const char *name;
        qint64 sinceChangeMs;
        const char *seen;
    };
    const Case cases[] = {
        {"within", kWindowMs - 100, "bbbb"},
        {"past", kWindowMs + 100, "aaaa"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        Record root = makeRootRecord(name, name);
        root.setItems({text(QStringLiteral("aaaa"))});
        ASSERT_TRUE(m_store.plistSaveRootDic(root));

        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        uchar *const mapped = f.map(0, f.size());
        ASSERT_NE(mapped, nullptr);
        const QByteArray bytes = QByteArray(reinterpret_cast<const char *>(mapped), f.size());
        ASSERT_TRUE(bytes.contains("aaaa"));
        mapped[0] = bytes[0];  // the page's first write, which does move the times
        // Set back like any modification time may be: only the change time is recent.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));

        setClockAfterChangeOf(file(name), c.sinceChangeMs);
        EXPECT_EQ(titlesOf(name), QStringList{QStringLiteral("aaaa")});
        const auto stamp = stampOf(file(name));
        for (qsizetype at = bytes.indexOf("aaaa"); at >= 0; at = bytes.indexOf("aaaa", at + 4))
            std::memcpy(mapped + at, "bbbb", 4);
        if (stampOf(file(name)) != stamp)  // the kernel wrote the page back in between: no unseen edit to test
            GTEST_SKIP() << "the edit moved the file's stamp";
        EXPECT_EQ(titlesOf(name), QStringList{QString::fromLatin1(c.seen)});
    }
}

TEST_F(MenuFileStoreTest, ItsOwnWriteIsAnsweredFromMemoryUntilTheFileChanges)
{
    // Written moments ago by this store: answered from the root it wrote
    // (the same data, not a new parse), and read again once another
    // program has written the file.
    Record root = makeRootRecord(QStringLiteral("c"), kCommonName);
    root.setItems({text(QStringLiteral("aaaa"))});
    ASSERT_TRUE(m_store.plistSaveRootDic(root));
    const auto dataOf = [](const Record &r) { return &*r.map().constBegin(); };
    const std::optional<Record> first = m_store.loadMenuFile(kCommonName);
    const std::optional<Record> second = m_store.loadMenuFile(kCommonName);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(dataOf(*first), dataOf(root));
    EXPECT_EQ(dataOf(*second), dataOf(root));

    QByteArray bytes = readFile(file(kCommonName));
    bytes.replace("aaaa", "bbbb");
    writeFile(file(kCommonName), bytes);
    EXPECT_EQ(titlesOf(kCommonName), QStringList{QStringLiteral("bbbb")});
}

TEST_F(MenuFileStoreTest, UnusableFilesLoadAsNoneWithTheReason)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    const Case cases[] = {
        {"garbage", "not a property list at all", "line 1"},
        {"binary", QByteArray("bplist00\xd1\x01\x02", 11), "binary"},
        {"array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", "not a dictionary"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file(QString::fromLatin1(c.name)), c.bytes);
        EXPECT_EQ(m_store.loadMenuFile(QString::fromLatin1(c.name)), std::nullopt);
        EXPECT_TRUE(m_store.lastError().contains(file(QString::fromLatin1(c.name))))
            << m_store.lastError().toStdString();
        EXPECT_TRUE(m_store.lastError().contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << m_store.lastError().toStdString();
    }
    EXPECT_EQ(m_store.loadMenuFile(QStringLiteral("missing")), std::nullopt);
}

TEST_F(MenuFileStoreTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    const QByteArray broken = "<?xml version=\"1.0\"?><plist><dict><key>Title</key><string>half";
    writeFile(file(kCommonName), broken);
    EXPECT_EQ(m_store.loadMenuFile(kCommonName), std::nullopt);

    const Record fresh = makeRootRecord(QStringLiteral("共通"), kCommonName);
    ASSERT_TRUE(m_store.plistSaveRootDic(fresh));
    EXPECT_EQ(m_store.loadMenuFile(kCommonName), fresh);

    const QStringList aside = QDir(folder()).entryList({QStringLiteral("common.plist.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QDir(folder()).filePath(aside.first())), broken);
    ASSERT_EQ(m_notices.size(), 1);
    EXPECT_TRUE(m_notices.first().contains(aside.first()));

    // A file broken behind the store's back after it was read is kept too.
    writeFile(file(kCommonName), "garbage written by another program, longer than before");
    ASSERT_TRUE(m_store.plistSaveRootDic(fresh));
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("common.plist.unreadable-*")}).size(), 2);

    // A readable file is simply replaced.
    ASSERT_TRUE(m_store.plistSaveRootDic(fresh));
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("common.plist.unreadable-*")}).size(), 2);
    EXPECT_EQ(m_notices.size(), 2);
}

TEST_F(MenuFileStoreTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    const Record root = makeRootRecord(QStringLiteral("old"), kCommonName);
    ASSERT_TRUE(m_store.plistSaveRootDic(root));
    const QByteArray before = readFile(file(kCommonName));

    // A string that a property list cannot carry is refused whole.
    Record bad = root;
    bad.set(kKeyTitle, QStringLiteral("nul \u0000 inside"));
    EXPECT_FALSE(m_store.plistSaveRootDic(bad));
    EXPECT_EQ(readFile(file(kCommonName)), before);
    EXPECT_EQ(m_notices.size(), 1);

    if (geteuid() != 0) {  // root writes into read-only folders anyway
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
        Record renamed = root;
        renamed.set(kKeyTitle, QStringLiteral("new"));
        EXPECT_FALSE(m_store.plistSaveRootDic(renamed));
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(readFile(file(kCommonName)), before);
    }
}

// Small files, whose new contents fit in a write buffer: a full disk fails
// the save of a menu and the update of a list alike, and leaves both files
// as they were.
TEST_F(MenuFileStoreTest, AFullDiskKeepsTheFilesAndSaysSo)
{
    Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
    common.setItems({text(QStringLiteral("a"))});
    ASSERT_TRUE(m_store.plistSaveRootDic(common));
    m_store.addToListFile(kRecentlyName, text(QStringLiteral("pasted before")));
    const QByteArray commonBefore = readFile(file(kCommonName));
    const QByteArray recentlyBefore = readFile(file(kRecentlyName));
    ASSERT_FALSE(recentlyBefore.isEmpty());

    common.setItems({text(QStringLiteral("a")), text(QStringLiteral("b"))});
    {
        const test::FileSizeLimit full(std::min(commonBefore.size(), recentlyBefore.size()));
        ASSERT_TRUE(full.isSet());
        EXPECT_FALSE(m_store.plistSaveRootDic(common));
        EXPECT_TRUE(m_store.lastError().startsWith(file(kCommonName) + QStringLiteral(": cannot write")))
            << m_store.lastError().toStdString();
        m_store.addToListFile(kRecentlyName, text(QStringLiteral("pasted now")));
        EXPECT_TRUE(m_store.lastError().startsWith(file(kRecentlyName) + QStringLiteral(": cannot write")))
            << m_store.lastError().toStdString();
    }
    EXPECT_EQ(readFile(file(kCommonName)), commonBefore);
    EXPECT_EQ(readFile(file(kRecentlyName)), recentlyBefore);
    ASSERT_EQ(m_notices.size(), 2);
    EXPECT_TRUE(m_notices[1].contains(file(kRecentlyName))) << m_notices[1].toStdString();
    EXPECT_EQ(titlesOf(kRecentlyName), QStringList{QStringLiteral("pasted before")});
}

// A root the reader would refuse is not saved: the old file stays and the
// reason is told. At the limits it is saved and loads back.
TEST_F(MenuFileStoreTest, ARootTheReaderWouldRefuseIsNotSaved)
{
    Record old = makeRootRecord(QStringLiteral("old"), kCommonName);
    old.setItems({text(QStringLiteral("a"))});
    ASSERT_TRUE(m_store.plistSaveRootDic(old));
    const QByteArray before = readFile(file(kCommonName));

    // The root, its MenuItems and the item are three levels of the file.
    auto withItem = [](int levelsInside, const QString &title) {
        QVariant deep = true;
        for (int i = 0; i < levelsInside; ++i)
            deep = QVariantList{deep};
        Record item = text(title);
        item.set(QStringLiteral("Deep"), deep);
        Record root = makeRootRecord(QStringLiteral("new"), kCommonName);
        root.setItems({item});
        return root;
    };
    const qsizetype frame = plist::write(withItem(0, QStringLiteral("x")).toVariant()).size() - 1;
    const qsizetype largestTitle = (plist::kMaxFileSize - frame) / 5;
    const struct {
        const char *name;
        Record root;
        const char *said;
    } refused[] = {
        {"one level too deep", withItem(plist::kMaxDepth - 2, QStringLiteral("b")), "deeper than 256 levels"},
        {"over the size", withItem(0, QString(largestTitle + 1, u'&')), "more than the 64 MiB"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        m_notices.clear();
        EXPECT_FALSE(m_store.plistSaveRootDic(c.root));
        EXPECT_TRUE(m_store.lastError().contains(QLatin1String(c.said))) << m_store.lastError().toStdString();
        ASSERT_EQ(m_notices.size(), 1);
        EXPECT_TRUE(m_notices.first().contains(QLatin1String(c.said))) << m_notices.first().toStdString();
        EXPECT_EQ(readFile(file(kCommonName)), before);
    }
    for (const Record &atTheLimit :
         {withItem(plist::kMaxDepth - 3, QStringLiteral("b")), withItem(0, QString(largestTitle, u'&'))}) {
        ASSERT_TRUE(m_store.plistSaveRootDic(atTheLimit)) << m_store.lastError().toStdString();
        const plist::ReadResult back = plist::readFile(file(kCommonName));
        ASSERT_TRUE(back.ok()) << back.error.toStdString();
        EXPECT_EQ(Record(back.value.toMap()), atTheLimit);
    }
}

TEST_F(MenuFileStoreTest, BoundedListsKeepTenDistinctNewestFirst)
{
    m_store.addToListFile(kHistoryName, text(QStringLiteral("a")));
    const auto created = m_store.loadMenuFile(kHistoryName);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title(), kHistoryTitle);
    EXPECT_EQ(created->data(), QStringLiteral("/"));
    EXPECT_EQ(created->type(), kTypeRoot);

    for (int i = 1; i < 11; ++i)
        m_store.addToListFile(kHistoryName, text(QString(QChar(u'a' + i))));
    EXPECT_EQ(titlesOf(kHistoryName), QString("kjihgfedcb").split(QString(), Qt::SkipEmptyParts));

    // Adding a listed record again moves it to the front; no copy is made.
    m_store.addToListFile(kHistoryName, text(QStringLiteral("e")));
    EXPECT_EQ(titlesOf(kHistoryName), QString("ekjihgfdcb").split(QString(), Qt::SkipEmptyParts));
}

TEST_F(MenuFileStoreTest, RecentlyDropsRunTimeKeysHistoryKeepsThem)
{
    Record chosen = text(QStringLiteral("x"));
    chosen.set(kKeyFlag, 0x1010);
    chosen.set(kKeyDataMultiSel, QStringLiteral("sel"));
    chosen.set(kKeyRow, 1);
    chosen.set(kKeyCol, 2);
    chosen.set(kKeyAdd, 1);
    chosen.set(kKeyPBCount, -1);

    m_store.addToListFile(kRecentlyName, chosen);
    m_store.addToListFile(kRecentlyName, text(QStringLiteral("x")));  // the same record, plain
    const auto recently = m_store.loadMenuFile(kRecentlyName);
    ASSERT_TRUE(recently);
    EXPECT_EQ(recently->title(), kRecentlyTitle);
    ASSERT_EQ(recently->items().size(), 2);
    Record expected = text(QStringLiteral("x"));
    expected.set(kKeyPBCount, -1);  // not a key the list removes
    EXPECT_EQ(recently->items()[1], expected);

    m_store.addToListFile(kHistoryName, chosen);
    const auto history = m_store.loadMenuFile(kHistoryName);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->items().size(), 1);
    EXPECT_EQ(history->items()[0].value(kKeyFlag).toLongLong(), 0x1010);
    EXPECT_EQ(history->items()[0].value(kKeyDataMultiSel).toString(), QStringLiteral("sel"));
}

TEST_F(MenuFileStoreTest, ListsRefuseUntypedRecordsAndUnknownNames)
{
    m_store.addToListFile(kHistoryName, Record(QVariantMap{{kKeyTitle, QStringLiteral("no type")}}));
    EXPECT_FALSE(QFileInfo::exists(file(kHistoryName)));

    m_store.addToListFile(QStringLiteral("org.example.app"), text(QStringLiteral("a")));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("org.example.app"))));

    // An existing file of any name works as a list.
    ASSERT_TRUE(m_store.plistSaveRootDic(makeRootRecord(QStringLiteral("App"), QStringLiteral("org.example.app"))));
    m_store.addToListFile(QStringLiteral("org.example.app"), text(QStringLiteral("a")));
    EXPECT_EQ(titlesOf(QStringLiteral("org.example.app")), QStringList{QStringLiteral("a")});
}

TEST_F(MenuFileStoreTest, ListsKeepForeignEntries)
{
    Record root = *defaultListRoot(kHistoryName);
    root.set(kKeyMenuItems, QVariantList{QStringLiteral("a stray string"), text(QStringLiteral("old")).toVariant()});
    root.set(QStringLiteral("Comment"), QStringLiteral("kept"));
    ASSERT_TRUE(m_store.plistSaveRootDic(root));
    m_store.addToListFile(kHistoryName, text(QStringLiteral("new")));
    const auto loaded = m_store.loadMenuFile(kHistoryName);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->itemCount(), 3);
    EXPECT_EQ(loaded->value(QStringLiteral("Comment")).toString(), QStringLiteral("kept"));
}

}  // namespace
