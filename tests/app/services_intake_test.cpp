// Text handed over from outside: where it is added, what the editor is told
// to show, and when nothing is done.
#include "app/services_intake.h"
#include "editor/menu_folder_fixture.h"
#include "editor/selector_menu_builder.h"
#include "support/records.h"

using namespace vorozo;

namespace {

// The editor as the intake sees it: each request noted as a word.
class RecordingEditor : public IntakeEditor {
public:
    // The two callbacks let the fixture decide what a rebuild does and whether the data folder
    // exists, so the refusal cases can change that per case.
    explicit RecordingEditor(std::function<void()> rebuild, std::function<bool()> folderExists)
        : m_rebuild(std::move(rebuild)), m_folderExists(std::move(folderExists))
    {
    }
    void pointEditorAt(const QString &id, bool front) override
    {
        // Each request becomes one word such as "root common front", so a test compares the whole
        // order of editor calls as one QStringList.
        calls << QStringLiteral("root %1%2").arg(id, front ? QStringLiteral(" front") : QString());
    }
    void selectTopRow(int row) override { calls << QStringLiteral("row %1").arg(row); }
    // popoverShown is a plain field the tests set to stand for an open popover, which makes the
    // intake refuse.
    bool popoverIsShown() const override { return popoverShown; }
    bool dataFolderExists() const override { return m_folderExists(); }
    // "rebuild" is noted before the callback runs, so the order in calls shows the rebuild came
    // before the editor was pointed at a root.
    void rebuildSelector() override
    {
        calls << QStringLiteral("rebuild");
        m_rebuild();
    }

    QStringList calls;
    bool popoverShown = false;

private:
    std::function<void()> m_rebuild;
    std::function<bool()> m_folderExists;
};

// Public, so that the table of refusals below can arrange each case.
class ServicesIntakeTest : public test::MenuFolderTest {
public:
    // Every test starts with a common menu titled 共通 holding four items, so an added text becomes
    // item 4, counted from zero.
    void SetUp() override
    {
        MenuFolderTest::SetUp();
        writeMenu(kCommonName, root(kCommonName, QStringLiteral("共通"), 4));
    }

    // Whether the selector list from the last rebuild has an entry for a menu with that id.
    bool selectorLists(const QString &id) const
    {
        return std::any_of(m_selector.begin(), m_selector.end(),
                           [&](const SelectorEntry &e) { return e.bundleId() == id; });
    }

    // The front application as the intake sees it: id, shown name and program path; tests change
    // it to stand for a missing or oddly named front application.
    FrontAppState m_front{QStringLiteral("org.x.Editor"), QStringLiteral("エックス"), QStringLiteral("/usr/bin/x")};
    QList<SelectorEntry> m_selector;
    SelectorMenuBuilder m_builder{m_store, [] { return true; }};
    // Declared after m_builder and m_selector so both exist when this runs; a rebuild puts the
    // builder's fresh selector list into m_selector, and the folder check asks the store for its
    // path each time.
    RecordingEditor m_host{[this] { m_selector = m_builder.rebuildSelectorMenu(m_front); },
                           [this] { return QFileInfo(m_store.dataFolderPath()).isDir(); }};
    // The intake reads the front application through a callback, so a change to m_front is seen on
    // the next request.
    ServicesIntake m_intake{m_store, [this] { return m_front; }, &m_host};
};

TEST_F(ServicesIntakeTest, AppendsToCommonAndSelectsTheNewRow)
{
    const Record before = *readMenu(kCommonName);
    const IntakeResult result = m_intake.serviceAddToCommon(QStringLiteral("abc"));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    // Item 4 is the fifth row because common started with four.
    EXPECT_EQ(result.message, QStringLiteral("added to common as item 4"));

    const Record after = *readMenu(kCommonName);
    ASSERT_EQ(after.items().size(), 5);
    EXPECT_EQ(after.items().mid(0, 4), before.items());
    // The new record holds only what test::text builds, so the intake adds no further keys.
    EXPECT_EQ(after.items()[4], test::text(QStringLiteral("abc")));  // Type and Title, nothing else
    EXPECT_EQ(after.title(), before.title());
    // Common already existed, so there is no rebuild: the editor is pointed at common and then row
    // 4 is selected.
    EXPECT_EQ(m_host.calls, (QStringList{"root common front", "row 4"}));
}

// A request's id goes into the root in the same write as its record, which
// carries no id itself; the same request again adds nothing. Only the last
// few ids are kept, so the file does not grow with every add.
TEST_F(ServicesIntakeTest, ARequestIsStoredOnceAndItsIdKeptInTheRoot)
{
    IntakeResult result = m_intake.serviceAddToCommon(QStringLiteral("abc"), QStringLiteral("req-0"));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_FALSE(result.alreadyStored);
    const Record saved = *readMenu(kCommonName);
    EXPECT_EQ(saved.items().last(), test::text(QStringLiteral("abc")));
    EXPECT_EQ(saved.value(kKeyAddRequestIds).toList(), QVariantList{QStringLiteral("req-0")});

    m_host.calls.clear();
    // The same id again: the intake finds req-0 among the root's kept ids, writes nothing and
    // calls the editor for nothing, yet reports ok, alreadyStored and savedTo common.
    result = m_intake.serviceAddToCommon(QStringLiteral("abc"), QStringLiteral("req-0"));
    EXPECT_TRUE(result.ok && result.alreadyStored) << result.message.toStdString();
    EXPECT_EQ(result.savedTo, kCommonName);
    EXPECT_EQ(readMenu(kCommonName), saved);
    EXPECT_TRUE(m_host.calls.isEmpty());

    // Adding kAddRequestIdsKept more requests pushes req-0 out: the latest ids are kept, oldest
    // first, so the list runs from req-1 to the last one added.
    for (int i = 1; i <= kAddRequestIdsKept; ++i)
        ASSERT_TRUE(m_intake.serviceAddToCommon(QStringLiteral("x"), QStringLiteral("req-%1").arg(i)).ok);
    const QVariantList kept = readMenu(kCommonName)->value(kKeyAddRequestIds).toList();
    ASSERT_EQ(kept.size(), kAddRequestIdsKept);
    EXPECT_EQ(kept.first(), QStringLiteral("req-1"));
    EXPECT_EQ(kept.last(), QStringLiteral("req-%1").arg(kAddRequestIdsKept));
}

TEST_F(ServicesIntakeTest, FrontApplicationWithoutAFileGetsANewOne)
{
    // Text with \n and \r\n goes into one item as it is.
    const QString text = QStringLiteral("複数行の\nテキスト\r\n");
    const IntakeResult result = m_intake.serviceAddToThisApp(text);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.newFile);

    // The expected new file is the application root record made from the front application's name,
    // path and id, with the text as its only item.
    Record expected = makeAppRootRecord(m_front.frontName, m_front.frontAppPath, m_front.frontBundleId);
    expected.set(kKeyMenuItems, QVariantList{test::text(text).toVariant()});
    EXPECT_EQ(readMenu(m_front.frontBundleId), expected);
    // A new file means a rebuild first, so the selector lists it; the editor is then pointed at
    // the front file twice before row 0 is selected.
    EXPECT_EQ(m_host.calls, (QStringList{"rebuild", "root org.x.Editor front", "root org.x.Editor front", "row 0"}));
    EXPECT_TRUE(selectorLists(m_front.frontBundleId));

    // A second text goes to its end.
    m_host.calls.clear();
    ASSERT_TRUE(m_intake.serviceAddToThisApp(QStringLiteral("二つ目")).ok);
    EXPECT_EQ(readMenu(m_front.frontBundleId)->items().size(), 2);
    // Now the file exists: no rebuild, and the text becomes row 1.
    EXPECT_EQ(m_host.calls, (QStringList{"root org.x.Editor front", "row 1"}));
}

TEST_F(ServicesIntakeTest, MissingCommonSendsTheTextToTheFrontApplication)
{
    // Without common, an add to common goes to the front application's file; savedTo says where,
    // and common is not made again.
    QFile::remove(menuPath(kCommonName));
    IntakeResult result = m_intake.serviceAddToCommon(QStringLiteral("abc"));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.savedTo, m_front.frontBundleId);
    EXPECT_EQ(readMenu(m_front.frontBundleId)->items(), QList<Record>{test::text(QStringLiteral("abc"))});
    EXPECT_FALSE(menuExists(kCommonName));
    // The calls end with the editor asked for common, though the text went to the front
    // application's file.
    EXPECT_EQ(m_host.calls, (QStringList{"rebuild", "root org.x.Editor front", "root common front", "row 0"}));

    // The front application's file, once it exists, is added to, not replaced.
    m_host.calls.clear();
    result = m_intake.serviceAddToCommon(QStringLiteral("def"));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(readMenu(m_front.frontBundleId)->items(),
              (QList<Record>{test::text(QStringLiteral("abc")), test::text(QStringLiteral("def"))}));
    // The front file exists now, so no rebuild is asked for and the text is row 1.
    EXPECT_EQ(m_host.calls, (QStringList{"root common front", "row 1"}));
}

TEST_F(ServicesIntakeTest, RefusalsChangeNothing)
{
    // Unfinished property list XML written raw, so a menu file exists but cannot be read.
    const QByteArray garbage = "<plist><dict><key>MenuItems</key><array>";
    struct Case {
        const char *name;
        // Each case gets the fixture itself, so it can change the host, the front application, the
        // data folder or the files before the request.
        std::function<void(ServicesIntakeTest &)> arrange;
        // nullopt stands for a request with no plain text at all, which is told apart from the
        // empty-text case.
        std::optional<QString> text;
        bool toApp;
        // A piece the refusal message must contain; messages are checked by substring only.
        const char *said;
    };
    const Case cases[] = {
        {"popover open", [](ServicesIntakeTest &t) { t.m_host.popoverShown = true; }, QStringLiteral("abc"), false,
         "being edited"},
        {"no data folder", [](ServicesIntakeTest &t) { t.m_dataDir = t.m_home.file(QStringLiteral("gone")); },
         QStringLiteral("abc"), false, "does not exist"},
        {"no plain text", [](ServicesIntakeTest &) {}, std::nullopt, false, "no plain text"},
        {"empty text", [](ServicesIntakeTest &) {}, QString(QLatin1String("")), false, "empty"},
        {"unreadable common", [&](ServicesIntakeTest &t) { t.writeRaw(kCommonName, garbage); }, QStringLiteral("abc"),
         false, "cannot read"},
        {"unreadable front file", [&](ServicesIntakeTest &t) { t.writeRaw(QStringLiteral("org.x.Editor"), garbage); },
         QStringLiteral("abc"), true, "cannot read"},
        {"common missing, front file unreadable",
         [&](ServicesIntakeTest &t) {
             QFile::remove(t.menuPath(kCommonName));
             t.writeRaw(QStringLiteral("org.x.Editor"), garbage);
         },
         QStringLiteral("abc"), false, "cannot read"},
        {"no front application", [](ServicesIntakeTest &t) { t.m_front = {}; }, QStringLiteral("abc"), true,
         "no application"},
        {"common missing, no front application",
         [](ServicesIntakeTest &t) {
             QFile::remove(t.menuPath(kCommonName));
             t.m_front = {};
         },
         QStringLiteral("abc"), false, "no application in front"},
        {"front application named out of the data folder",
         [](ServicesIntakeTest &t) { t.m_front.frontBundleId = QStringLiteral("../outside/pwn"); },
         QStringLiteral("abc"), true, "cannot name a menu file"},
        {"common missing, front application named out of the data folder",
         [](ServicesIntakeTest &t) {
             QFile::remove(t.menuPath(kCommonName));
             // An id with "../" would put the menu file outside the data folder; the request must
             // be refused, and outside/pwn.plist is checked below to be absent.
             t.m_front.frontBundleId = QStringLiteral("../outside/pwn");
         },
         QStringLiteral("abc"), false, "cannot name a menu file"},
        {"text a property list cannot hold", [](ServicesIntakeTest &) {}, QStringLiteral("a\u0001b"), false,
         "cannot save"},
    };
    // Each case resets the shared state: a fresh folder as m_dataDir, a data folder, common with
    // four items, a plain front application, no open popover and no noted calls, so one case's
    // changes do not reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;  // a fresh folder for each case
        ServicesIntakeTest &t = *this;
        t.m_dataDir = home.path();
        QDir(home.path()).mkpath(kDataFolderName);
        QDir(home.path()).mkpath(QStringLiteral("outside"));  // where "../outside/pwn" leads
        t.writeMenu(kCommonName, root(kCommonName, QStringLiteral("共通"), 4));
        // The program path is empty here, unlike the fixture's own front application.
        t.m_front = {QStringLiteral("org.x.Editor"), QStringLiteral("X"), QString()};
        t.m_host.popoverShown = false;
        t.m_host.calls.clear();
        c.arrange(t);
        // The bytes and the file list are taken after arrange, so the checks compare with the
        // state the case set up, not with the fixture's.
        const QByteArray commonBefore = test::readFile(t.menuPath(kCommonName));
        const QByteArray frontBefore = test::readFile(t.menuPath(QStringLiteral("org.x.Editor")));
        // The data folder is listed before and after to catch any new file a refused request might
        // make.
        const QStringList filesBefore = QDir(m_store.dataFolderPath()).entryList(QDir::Files);

        const IntakeResult result =
            c.toApp ? m_intake.serviceAddToThisApp(c.text) : m_intake.serviceAddToCommon(c.text);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.contains(QString::fromUtf8(c.said))) << result.message.toStdString();
        EXPECT_EQ(test::readFile(t.menuPath(kCommonName)), commonBefore);
        EXPECT_EQ(test::readFile(t.menuPath(QStringLiteral("org.x.Editor"))), frontBefore);
        EXPECT_EQ(QDir(m_store.dataFolderPath()).entryList(QDir::Files), filesBefore);
        // The outside folder exists, so a write through "../outside/pwn" could land there; no file
        // there shows none was made.
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("outside/pwn.plist"))));
        // A refusal must also leave the editor alone: no rebuild, no root and no row.
        EXPECT_TRUE(m_host.calls.isEmpty()) << m_host.calls.join(", ").toStdString();
    }
}

}  // namespace
