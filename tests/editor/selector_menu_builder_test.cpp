// The application selector's menu built from a data folder: what is listed,
// under which title and icon, what is deleted and what is created.
#include "editor/menu_folder_fixture.h"
#include "editor/selector_menu_builder.h"
#include "support/records.h"

#include <QSet>

using namespace vorozo;
using vorozo::test::record;

namespace {

// Each test starts from the base fixture's temporary home and data folder (m_home, m_store,
// m_dataDir), writes menu files there, then calls build() and checks both the returned entries and
// what is left on disk, since a build may create and delete files.
class SelectorMenuBuilderTest : public test::MenuFolderTest {
protected:
    // Rebuilds from scratch with the current m_front; a later call sees the files an earlier one
    // created or deleted, which several tests rely on.
    QList<SelectorEntry> build() { return m_builder.rebuildSelectorMenu(m_front); }

    // The entries above the separator, by BandleID; the titles below it.
    static QHash<QString, SelectorEntry> appEntries(const QList<SelectorEntry> &menu)
    {
        // Stops at the first separator, so the reserved lists below it never land here; a BandleID
        // seen twice fails the test, since the hash would otherwise hide the duplicate by keeping
        // the last one.
        QHash<QString, SelectorEntry> entries;
        for (const SelectorEntry &e : menu) {
            if (e.separator)
                break;
            EXPECT_FALSE(entries.contains(e.bundleId())) << "listed twice: " << e.bundleId().toStdString();
            entries.insert(e.bundleId(), e);
        }
        return entries;
    }
    static QStringList reservedTitles(const QList<SelectorEntry> &menu)
    {
        QStringList titles;
        bool below = false;
        int separators = 0;
        // The separator's own title is skipped because below turns true only after the check;
        // every entry after it is taken, and exactly one separator is expected.
        for (const SelectorEntry &e : menu) {
            separators += e.separator;
            if (below)
                titles << e.title;
            below = below || e.separator;
        }
        EXPECT_EQ(separators, 1);
        return titles;
    }
    // The record each listed entry is expected to carry, built from the id alone rather than from
    // the file's contents.
    static Record bare(const QString &bundleId)
    {
        return record({{kKeyType, qlonglong(kTypeRoot)}, {kKeyBundleId, bundleId}});
    }

    // Read by the builder through the lambda below at each build, so a test may flip it between
    // builds.
    bool m_autoDelete = true;
    // The front application as id, title and executable path; tests reassign it before a build.
    FrontAppState m_front{QStringLiteral("org.a.App"), QStringLiteral("A"), QStringLiteral("/usr/bin/a")};
    SelectorMenuBuilder m_builder{m_store, [this] { return m_autoDelete; }};
};

TEST_F(SelectorMenuBuilderTest, ListsEveryMenuFileWithTitleIconAndTheReservedOnesLast)
{
    installApp(QStringLiteral("org.a.App"), QStringLiteral("accessories-text-editor"));
    installApp(QStringLiteral("org.c.Untitled"), QStringLiteral("/opt/c/icon.png"));
    writeMenu(QStringLiteral("org.a.App"), root(QStringLiteral("org.a.App"), QStringLiteral("Aさんのメニュー"), 2));
    writeMenu(QStringLiteral("org.b.Gone"), root(QStringLiteral("org.b.Gone"), QStringLiteral("B"), 1));
    writeMenu(QStringLiteral("org.c.Untitled"), root(QStringLiteral("org.c.Untitled"), std::nullopt, 1));
    writeMenu(QStringLiteral("org.d.Blank"), root(QStringLiteral("org.d.Blank"), QString(), 1));
    writeMenu(kCommonName, root(kCommonName, QStringLiteral("🌐 共通"), 3));
    writeMenu(kRecentlyName, root(kRecentlyName, kRecentlyTitle, 0));
    writeMenu(kHistoryName, root(kHistoryName, kHistoryTitle, 0));
    // Files the builder must skip: a non-plist, a kept-aside unreadable copy, and a directory
    // named like a menu file.
    test::writeFile(m_store.dataFolderPath() + QStringLiteral("/notes.txt"), "not a menu");
    test::writeFile(m_store.dataFolderPath() + QStringLiteral("/org.e.Old.plist.unreadable-20260101"), "x");
    QDir(m_store.dataFolderPath()).mkpath(QStringLiteral("folder.plist"));

    const QList<SelectorEntry> menu = build();
    const QHash<QString, SelectorEntry> apps = appEntries(menu);
    // The stray files above must not show up, and reserved names must not appear above the
    // separator.
    ASSERT_EQ(QSet<QString>(apps.keyBegin(), apps.keyEnd()),
              (QSet<QString>{"org.a.App", "org.b.Gone", "org.c.Untitled", "org.d.Blank"}));

    struct Expected {
        const char *id, *title;
        SelectorIcon icon;
    };
    // A file's Title is used when present, and a missing title falls back to the id. An
    // application that is not installed gets (App Not Found) appended, and an empty title is
    // treated as missing. Icons come from the installed entry, whether it gives a path or an icon
    // name.
    const Expected expected[] = {
        {"org.a.App", "Aさんのメニュー", {SelectorIconKind::DesktopEntry, "accessories-text-editor"}},
        {"org.b.Gone", "B (App Not Found)", {SelectorIconKind::NotFound, {}}},
        {"org.c.Untitled", "org.c.Untitled", {SelectorIconKind::DesktopEntry, "/opt/c/icon.png"}},
        {"org.d.Blank", "org.d.Blank (App Not Found)", {SelectorIconKind::NotFound, {}}},
    };
    for (const Expected &e : expected) {
        const SelectorEntry &entry = apps[QString::fromUtf8(e.id)];
        EXPECT_EQ(entry.title, QString::fromUtf8(e.title)) << e.id;
        EXPECT_EQ(entry.icon, e.icon) << e.id;
        EXPECT_EQ(entry.record, bare(QString::fromUtf8(e.id))) << e.id;  // Type 100 and BandleID only
    }

    // The reserved lists come after the separator in a fixed order, and common's title is taken
    // from its file.
    EXPECT_EQ(reservedTitles(menu), (QStringList{QStringLiteral("🌐 共通"), kRecentlyTitle, kHistoryTitle}));
    // The last three entries are those reserved lists: common, recently, history.
    const QList<SelectorEntry> tail = menu.mid(menu.size() - 3);
    EXPECT_EQ(tail[0].record, bare(kCommonName));
    EXPECT_EQ(tail[2].record, bare(kHistoryName));
    // The recently list carries no icon.
    EXPECT_EQ(tail[1].icon.kind, SelectorIconKind::None);
    // The empty lists are reserved: never deleted.
    EXPECT_TRUE(menuExists(kRecentlyName));
    EXPECT_TRUE(menuExists(kHistoryName));
}

TEST_F(SelectorMenuBuilderTest, AutoDeleteRemovesEmptyFilesButNeverUnreadableOnes)
{
    // A truncated property list that fails to parse.
    const QByteArray garbage = "<?xml version=\"1.0\"?><plist><dict><key>Title";
    // Both passes share one fixture, so every file is rewritten each pass; the first pass deletes
    // the empty ones.
    for (const bool autoDelete : {true, false}) {
        SCOPED_TRACE(autoDelete ? "auto-delete on" : "auto-delete off");
        m_autoDelete = autoDelete;
        writeMenu(QStringLiteral("org.empty.List"), root(QStringLiteral("org.empty.List"), QStringLiteral("E"), 0));
        // A -1 count is what the cases below use for a root with no items; odd sets MenuItems to a
        // non-list, and such a file is listed and kept even with auto-delete on.
        writeMenu(QStringLiteral("org.no.Items"), root(QStringLiteral("org.no.Items"), QStringLiteral("N"), -1));
        Record odd = root(QStringLiteral("org.odd.Items"), QStringLiteral("O"), -1);
        odd.set(kKeyMenuItems, QStringLiteral("not a list"));
        writeMenu(QStringLiteral("org.odd.Items"), odd);
        writeMenu(QStringLiteral("org.full.Menu"), root(QStringLiteral("org.full.Menu"), QStringLiteral("F"), 1));
        // Empty, but the front application's own file is kept even with auto-delete on.
        writeMenu(QStringLiteral("org.a.App"), root(QStringLiteral("org.a.App"), QStringLiteral("A"), 0));  // in front
        writeRaw(QStringLiteral("org.broken.Menu"), garbage);
        // The history list made unreadable: it must survive and be listed by its file name.
        writeRaw(kHistoryName, garbage);

        const QHash<QString, SelectorEntry> apps = appEntries(build());
        QStringList listed = apps.keys();
        listed.sort();
        // Unreadable files are listed too, by id; only the empty ones depend on the switch.
        QStringList expected = {"org.a.App", "org.broken.Menu", "org.full.Menu", "org.odd.Items"};
        if (!autoDelete)
            expected << "org.empty.List"
                     << "org.no.Items";
        expected.sort();
        EXPECT_EQ(listed, expected);
        for (const char *id : {"org.empty.List", "org.no.Items"})
            EXPECT_EQ(menuExists(QString::fromLatin1(id)), !autoDelete) << id;

        // The unreadable files stay byte for byte and are listed by name.
        EXPECT_EQ(test::readFile(menuPath(QStringLiteral("org.broken.Menu"))), garbage);
        EXPECT_EQ(test::readFile(menuPath(kHistoryName)), garbage);
        EXPECT_EQ(apps[QStringLiteral("org.broken.Menu")].title, QStringLiteral("org.broken.Menu (App Not Found)"));
        // A second build: recently exists by now, history shows its file name for want of a
        // readable title, and common has no file, so it is absent.
        EXPECT_EQ(reservedTitles(build()), (QStringList{kRecentlyTitle, kHistoryName}));
        EXPECT_TRUE(menuExists(QStringLiteral("org.a.App")));
    }
}

// Auto-delete is on by default here. Only files that parse as a root of the root type with no
// items go. A non-menu dictionary, a root of the folder or text type, or one without a Type stays
// and is listed.
TEST_F(SelectorMenuBuilderTest, AutoDeleteRemovesOnlyEmptyMenuRoots)
{
    // A root with no items whose Type is another one, or missing.
    const auto withType = [](const QString &id, std::optional<qlonglong> type) {
        Record r = root(id, QStringLiteral("T"), 0);
        if (type)
            r.set(kKeyType, *type);
        else
            r.remove(kKeyType);
        return r;
    };
    const struct Case {
        const char *id;
        Record root;
        bool deleted;
    } cases[] = {
        {"com.example.notmenu", test::record({{QStringLiteral("Name"), QStringLiteral("not a menu")}}), false},
        {"org.folder.Type", withType(QStringLiteral("org.folder.Type"), kTypeFolder), false},
        {"org.text.Type", withType(QStringLiteral("org.text.Type"), kTypeText), false},
        {"org.untyped.Root", withType(QStringLiteral("org.untyped.Root"), std::nullopt), false},
        {"org.empty.Root", root(QStringLiteral("org.empty.Root"), QStringLiteral("E"), 0), true},
        {"org.noitems.Root", root(QStringLiteral("org.noitems.Root"), QStringLiteral("N"), -1), true},
    };
    for (const Case &c : cases)
        writeMenu(QString::fromLatin1(c.id), c.root);
    const QHash<QString, SelectorEntry> apps = appEntries(build());
    for (const Case &c : cases) {
        EXPECT_EQ(menuExists(QString::fromLatin1(c.id)), !c.deleted) << c.id;
        EXPECT_EQ(apps.contains(QString::fromLatin1(c.id)), !c.deleted) << c.id;
    }
}

TEST_F(SelectorMenuBuilderTest, NamesThatAreNoPlainFileNameGetNoFileAndNoEntry)
{
    // A window class that leads out of the data folder: no file there, and
    // nothing to choose; a hidden file in the folder is not listed either.
    m_front = {QStringLiteral("../outside/pwn"), QStringLiteral("pwn"), QStringLiteral("/usr/bin/pwn")};
    // The folder the name would lead to exists, so only the builder's own check can keep the file
    // from being written.
    ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral("outside")));
    writeMenu(QStringLiteral(".hidden"), root(QStringLiteral(".hidden"), QStringLiteral("H"), 1));
    const QList<SelectorEntry> menu = build();
    EXPECT_TRUE(appEntries(menu).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_home.file(QStringLiteral("outside/pwn.plist"))));
    // Not listed, yet not deleted either.
    EXPECT_TRUE(menuExists(QStringLiteral(".hidden")));
}

// With no file for the front application, the build writes one from its title, path and id, and
// lists it at once with the installed icon.
TEST_F(SelectorMenuBuilderTest, FrontApplicationWithoutAFileGetsOneAndAnEntry)
{
    installApp(QStringLiteral("org.a.App"), QStringLiteral("a-icon"));
    QList<SelectorEntry> menu = build();
    QHash<QString, SelectorEntry> apps = appEntries(menu);
    ASSERT_EQ(apps.size(), 1);
    const SelectorEntry front = apps[QStringLiteral("org.a.App")];
    EXPECT_EQ(front.title, QStringLiteral("A"));
    EXPECT_EQ(front.icon, (SelectorIcon{SelectorIconKind::DesktopEntry, QStringLiteral("a-icon")}));
    const Record expectedRoot =
        makeAppRootRecord(QStringLiteral("A"), QStringLiteral("/usr/bin/a"), QStringLiteral("org.a.App"));
    EXPECT_EQ(front.record, expectedRoot);
    EXPECT_EQ(readMenu(QStringLiteral("org.a.App")), expectedRoot);

    // The next build finds the file, which auto-delete spares while the
    // application is in front, and lists it once.
    apps = appEntries(build());
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[QStringLiteral("org.a.App")].title, QStringLiteral("A"));
    EXPECT_EQ(apps[QStringLiteral("org.a.App")].record.bundleId(), QStringLiteral("org.a.App"));

    // Auto-delete off: the empty files of earlier front applications stay.
    m_autoDelete = false;
    // Not installed: the icon of its file.
    m_front = {QStringLiteral("x-terminal"), QStringLiteral("Term"), QStringLiteral("/usr/bin/xterm")};
    apps = appEntries(build());
    EXPECT_EQ(apps[QStringLiteral("x-terminal")].icon,
              (SelectorIcon{SelectorIconKind::File, QStringLiteral("/usr/bin/xterm")}));

    // A reserved or unknown front application gets no file.
    for (const QString &id : {kCommonName, QString()}) {
        // An empty id stands for an unknown front application.
        m_front = {id, QStringLiteral("名前"), QString()};
        const QList<SelectorEntry> again = build();
        EXPECT_EQ(appEntries(again).size(), 2) << id.toStdString();  // org.a.App and x-terminal
    }
    // No file is made under the common name by a front application claiming it.
    EXPECT_FALSE(menuExists(kCommonName));
}

// Recently and history files are written when missing, yet the build that writes them does not
// list them; common is never created.
TEST_F(SelectorMenuBuilderTest, MissingListsAreCreatedButListedFromTheNextBuild)
{
    writeMenu(kCommonName, root(kCommonName, QStringLiteral("共通"), 1));
    EXPECT_EQ(reservedTitles(build()), QStringList{QStringLiteral("共通")});
    EXPECT_EQ(readMenu(kHistoryName), makeRootRecord(kHistoryTitle, kHistoryName));
    EXPECT_EQ(readMenu(kRecentlyName), makeRootRecord(kRecentlyTitle, kRecentlyName));
    EXPECT_EQ(reservedTitles(build()), (QStringList{QStringLiteral("共通"), kRecentlyTitle, kHistoryTitle}));

    // A missing common is neither listed nor made up; one without a title is not listed.
    QFile::remove(menuPath(kCommonName));
    EXPECT_EQ(reservedTitles(build()), (QStringList{kRecentlyTitle, kHistoryTitle}));
    EXPECT_FALSE(menuExists(kCommonName));
    writeMenu(kCommonName, root(kCommonName, std::nullopt, 1));
    EXPECT_EQ(reservedTitles(build()), (QStringList{kRecentlyTitle, kHistoryTitle}));
}

// A data folder that does not exist: the front entry and the separator are all that is returned,
// and the folder is not created.
TEST_F(SelectorMenuBuilderTest, MissingDataFolderListsOnlyTheFrontApplication)
{
    m_dataDir = m_home.file(QStringLiteral("nowhere"));
    const QList<SelectorEntry> menu = build();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0].title, QStringLiteral("A"));
    EXPECT_TRUE(menu[1].separator);
    EXPECT_FALSE(QFileInfo::exists(m_store.dataFolderPath()));
}

}  // namespace
