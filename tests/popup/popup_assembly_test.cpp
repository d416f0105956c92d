// Popup assembly: which menu files a request shows, in which order, and how
// their entries are numbered, titled and flagged.
#include "core/setting_tables.h"
#include "core/settings.h"
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "popup/popup_assembly.h"
#include "popup/popup_tags.h"
#include "support/records.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;
using vorozo::test::folder;
using vorozo::test::root;
using vorozo::test::separator;
using vorozo::test::text;
using vorozo::test::typed;

namespace {

const QString kOwn = QStringLiteral("org.vorozo.Vorozo");
const QString kApp = QStringLiteral("org.example.Editor");

// Tags print as "0x" and uppercase hex padded to whole bytes, so each path step shows as two
// digits: 0x101 gives "101", padded to "0101", printed "0x0101"; 0x10201 prints "0x010201".
QString hexTag(qint64 tag)
{
    QString digits = QString::number(tag, 16).toUpper();
    // An odd digit count gets a leading zero, so the block byte stays apart from the first
    // position byte.
    if (digits.size() % 2)
        digits.prepend(QLatin1Char('0'));
    return QStringLiteral("0x") + digits;
}

// One line per entry: "H title", "0x0101 title", "0x0103 title >" (submenu),
// "S 0x0102" / "S" (separator with or without a number), "P 0x0101"
// (placeholder), "F 0x0102" (footer).
QStringList describe(const PopupLevel &level)
{
    QStringList out;
    for (const PopupEntry &e : level) {
        switch (e.kind) {
        case PopupEntryKind::Header:
            out << QStringLiteral("H ") + e.title;
            break;
        case PopupEntryKind::Footer:
            out << QStringLiteral("F ") + hexTag(e.tag);
            break;
        case PopupEntryKind::Placeholder:
            out << QStringLiteral("P ") + hexTag(e.tag);
            break;
        case PopupEntryKind::Separator:
            // A tag of 0 marks a separator with no number, such as the line the assembly puts
            // between recently's two records; a separator from a menu file carries a number.
            out << (e.tag ? QStringLiteral("S ") + hexTag(e.tag) : QStringLiteral("S"));
            break;
        case PopupEntryKind::Item:
            // " >" marks a row that has a submenu, so a folder with children can be told apart
            // from one without.
            out << hexTag(e.tag) + QLatin1Char(' ') + e.title + (e.hasSubmenu ? QStringLiteral(" >") : QString());
            break;
        }
    }
    return out;
}

// The fixture keeps menu files in memory, keyed by name. Each request it makes logs the names it
// loads, counts clipboard reads and records the copies given to title scripts.
class PopupAssemblyTest : public ::testing::Test {
protected:
    // Recently gets five records so the tests can show that only two of them appear.
    void SetUp() override
    {
        files[kCommonName] =
            root(QStringLiteral("共通"), kCommonName, {text(QStringLiteral("a")), text(QStringLiteral("b"))});
        files[kApp] = root(QStringLiteral("Editor"), kApp, {text(QStringLiteral("x"))});
        files[kHistoryName] = root(kHistoryTitle, kHistoryName, {text(QStringLiteral("h1"))});
        QList<Record> five;
        for (int i = 1; i <= 5; ++i)
            five << text(QStringLiteral("r%1").arg(i));
        files[kRecentlyName] = root(kRecentlyTitle, kRecentlyName, five);
    }

    // The front application defaults to kApp. Any other id stands for a different front window,
    // such as Vorozo itself or a name that leads out of the data folder.
    PopupRequest request(std::uint64_t action, const QString &front = kApp)
    {
        PopupRequest r;
        r.action = action;
        r.frontBundleId = front;
        r.frontName = QStringLiteral("Front App");
        r.frontAppPath = QStringLiteral("/usr/share/applications/front.desktop");
        r.ownBundleId = kOwn;
        // A name with no file returns nullopt; the assembly treats that as a missing menu file and
        // puts a substitute or a placeholder in its place.
        r.loadMenuFile = [this](const QString &name) -> std::optional<Record> {
            loads << name;
            return files.contains(name) ? std::optional(files.value(name)) : std::nullopt;
        };
        r.readPasteboardText = [this] {
            ++pasteboardReads;
            return clipboard;
        };
        // Switches at 0 turn every optional behaviour off, the footer switch among them. This is
        // why only the first block gets a footer by default.
        r.env.disable = Settings::defaultDisable();
        r.env.switches = 0;
        // The returned "ran: " prefix lets a test see which titles went through the script and
        // which were left as stored.
        r.env.runTitleScript = [this](const Record &copy) {
            scripted << copy;
            return QStringLiteral("ran: ") + copy.title();
        };
        r.env.fileExists = [this](const QString &path) { return existing.contains(path); };
        return r;
    }

    // The same context object is passed to every build in a test, so each build overwrites what
    // the one before it left there.
    PopupBuildResult build(const PopupRequest &r) { return assemblePopup(r, context); }

    QHash<QString, Record> files;
    QStringList loads;
    QStringList existing;
    QList<Record> scripted;
    std::optional<QString> clipboard = QStringLiteral("clip");
    int pasteboardReads = 0;
    PopupContext context;
};

// Action bits pick the blocks: 1 is common, 2 the application, 4 recently and 8 history. The
// blocks always come in the order recently, history, application, common. Each item tag starts
// with its block's bit, and the footer repeats the tag of the last item.
TEST_F(PopupAssemblyTest, ActionBitsChooseTheBlocksInTheirOrder)
{
    const struct Case {
        std::uint64_t action;
        QStringList loaded;
        QStringList entries;
    } cases[] = {
        {1, {"common"}, {"H 共通", "0x0101 a", "0x0102 b", "F 0x0102"}},
        {2, {kApp}, {"H Editor", "0x0201 x", "F 0x0201"}},
        // Only the first block gets a footer while the footer switch is off.
        {3, {kApp, "common"}, {"H Editor", "0x0201 x", "F 0x0201", "H 共通", "0x0101 a", "0x0102 b"}},
        {4, {"recently"}, {"H 🚩 最近", "0x0401 r1", "S", "0x0402 r2", "F 0x0402"}},
        {8, {"history"}, {"H 📋 履歴", "0x0801 h1", "F 0x0801"}},
        {6, {"recently", kApp}, {"H 🚩 最近", "0x0401 r1", "S", "0x0402 r2", "F 0x0402", "H Editor", "0x0201 x"}},
        {15,
         {"recently", "history", kApp, "common"},
         {"H 🚩 最近", "0x0401 r1", "S", "0x0402 r2", "F 0x0402", "H 📋 履歴", "0x0801 h1", "H Editor", "0x0201 x",
          "H 共通", "0x0101 a", "0x0102 b"}},
    };
    for (const Case &c : cases) {
        // The load log adds up across cases, so it is cleared before each build. The context's
        // list is replaced by each build anyway.
        loads.clear();
        const PopupBuildResult result = build(request(c.action));
        SCOPED_TRACE(c.action);
        EXPECT_EQ(result.outcome, PopupOutcome::Popup);
        EXPECT_EQ(context.loadedMenuFiles, c.loaded);
        // Matching the loader's call log to the context's list shows that each file was loaded
        // exactly once, in block order.
        EXPECT_EQ(loads, c.loaded);
        EXPECT_EQ(describe(result.menu), c.entries);
        EXPECT_FALSE(result.activateAppFirst);
        EXPECT_TRUE(result.contextReset);
    }
}

// With settingShowMenuFooter set, the common block after the application's also ends in a footer,
// tagged with its last item 0x0102.
TEST_F(PopupAssemblyTest, FooterSwitchGivesEveryMenuFileAFooter)
{
    PopupRequest r = request(3);
    r.env.switches = settingShowMenuFooter;
    EXPECT_EQ(describe(build(r).menu),
              (QStringList{"H Editor", "0x0201 x", "F 0x0201", "H 共通", "0x0101 a", "0x0102 b", "F 0x0102"}));
}

TEST_F(PopupAssemblyTest, RequestsThatShowNoMenu)
{
    // No action: nothing is loaded.
    PopupBuildResult result = build(request(0));
    // An action of 0 still reads the clipboard once, as the count further down shows, but it loads
    // no file.
    EXPECT_EQ(result.outcome, PopupOutcome::Nothing);
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_TRUE(result.menu.empty());

    // A screen-sharing or virtual-machine window: nothing at all happens.
    context.popupClipboardText = QStringLiteral("old");
    result = build(request(15, QStringLiteral("org.remmina.Remmina")));
    EXPECT_EQ(result.outcome, PopupOutcome::Nothing);
    EXPECT_FALSE(result.contextReset);
    EXPECT_EQ(pasteboardReads, 1);  // only the first request read it
    EXPECT_EQ(context.popupClipboardText, QStringLiteral("old"));
    EXPECT_TRUE(loads.isEmpty());

    // No data folder: the alert, nothing loaded.
    PopupRequest missing = request(1);
    // The missing data folder is found before any menu file is loaded, so the loader is never
    // called.
    missing.dataFolderExists = false;
    result = build(missing);
    EXPECT_EQ(result.outcome, PopupOutcome::MissingDataFolder);
    EXPECT_EQ(result.alertMessage, QStringLiteral("データがありません"));
    EXPECT_EQ(result.alertInformative, QStringLiteral("ZedovaDazeフォルダのある場所を選択してください。"));
    EXPECT_TRUE(loads.isEmpty());
}

TEST_F(PopupAssemblyTest, EditorBitOpensOrClosesTheEditorInstead)
{
    // Bit 16 wins over the popup bits: with 16 | 1 no menu file is loaded and the editor is asked
    // for the front application's id.
    PopupBuildResult result = build(request(16 | 1));
    EXPECT_EQ(result.outcome, PopupOutcome::Editor);
    EXPECT_FALSE(result.editor.close);
    EXPECT_EQ(result.editor.bundleId, kApp);
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_TRUE(result.contextReset);

    // With Vorozo itself in front, the editor bit closes the editor instead, and Vorozo is
    // activated first.
    result = build(request(16, kOwn));
    EXPECT_EQ(result.outcome, PopupOutcome::Editor);
    EXPECT_TRUE(result.editor.close);
    EXPECT_TRUE(result.activateAppFirst);
}

TEST_F(PopupAssemblyTest, ContextIsResetAndTakesTheClipboard)
{
    context.popupSelectedText = QStringLiteral("selection");
    // Stale values are put in so the test can show that a build replaces the selection and the
    // loaded list rather than keeping them.
    context.loadedMenuFiles = {QStringLiteral("stale")};
    build(request(1));
    EXPECT_EQ(context.popupClipboardText, QStringLiteral("clip"));
    EXPECT_EQ(context.popupSelectedText, std::nullopt);
    EXPECT_EQ(context.loadedMenuFiles, QStringList{kCommonName});

    // A clipboard that holds no text is stored as nullopt, not as an empty string.
    clipboard.reset();
    build(request(1));
    EXPECT_EQ(context.popupClipboardText, std::nullopt);

    // Everything the clipboard holds is kept as it was read, for the restore.
    auto contents = std::make_shared<QMimeData>();
    contents->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    PopupRequest withContents = request(1);
    withContents.readPasteboardContents = [contents] { return contents; };
    build(withContents);
    // The same shared object is kept, compared by pointer, so every format the clipboard held
    // survives for the restore.
    EXPECT_EQ(context.popupClipboardContents, contents);
    build(request(1));
    // A request with no contents reader leaves null behind, so contents never carry over from an
    // earlier popup.
    EXPECT_EQ(context.popupClipboardContents, nullptr);
}

TEST_F(PopupAssemblyTest, VorozoInFrontShowsTheEditorsChoice)
{
    files[QStringLiteral("thunderbird")] =
        root(QStringLiteral("Thunderbird"), QStringLiteral("thunderbird"), {text(QStringLiteral("m"))});
    const struct Case {
        std::uint64_t action;
        std::optional<QString> choice;
        QStringList loaded;
        QStringList entries;
    } cases[] = {
        {2, QStringLiteral("thunderbird"), {"thunderbird"}, {"H Thunderbird", "0x0201 m", "F 0x0201"}},
        // The editor's `common` or `recently` is no application menu, but shows in its own block.
        {2, QStringLiteral("common"), {"common"}, {"H 共通", "0x0101 a", "0x0102 b", "F 0x0102"}},
        {1,
         QStringLiteral("recently"),
         {"recently", "common"},
         {"H 🚩 最近", "0x0401 r1", "S", "0x0402 r2", "F 0x0402", "H 共通", "0x0101 a", "0x0102 b"}},
        // A chosen file that is missing has no substitute.
        {2, QStringLiteral("gone"), {"gone"}, {"P 0x0201"}},
        // Without an editor, Vorozo's own menu file is the application's.
        {2, std::nullopt, {kOwn}, {"H Vorozo", "0x0201 v", "F 0x0201"}},
    };
    // Vorozo's own file is added only after the cases are defined and before the loop; the
    // no-editor case needs it.
    files[kOwn] = root(QStringLiteral("Vorozo"), kOwn, {text(QStringLiteral("v"))});
    for (const Case &c : cases) {
        // The trace names the editor's choice, or "(no editor)" when there is none, so a failing
        // case can be told apart.
        SCOPED_TRACE(c.choice.value_or(QStringLiteral("(no editor)")).toStdString());
        loads.clear();
        PopupRequest r = request(c.action, kOwn);
        r.editorBundleId = c.choice;
        const PopupBuildResult result = build(r);
        // Every case here has Vorozo in front, so the application is activated before the menu
        // shows.
        EXPECT_TRUE(result.activateAppFirst);
        EXPECT_EQ(context.loadedMenuFiles, c.loaded);
        EXPECT_EQ(describe(result.menu), c.entries);
    }
    // The editor's choice counts only while Vorozo is in front.
    PopupRequest r = request(2);
    r.editorBundleId = QStringLiteral("thunderbird");
    // With another application in front, the editor's choice is ignored and the front
    // application's own file is used.
    EXPECT_EQ(describe(build(r).menu), (QStringList{"H Editor", "0x0201 x", "F 0x0201"}));
}

TEST_F(PopupAssemblyTest, MissingFilesGetSubstitutes)
{
    // With no files at all, every load returns nullopt, so each block shows the substitute that
    // fits its kind.
    files.clear();
    // recently and history start empty; the application gets a root of its own;
    // a missing common is a bare placeholder.
    const PopupBuildResult result = build(request(15));
    EXPECT_EQ(context.loadedMenuFiles, (QStringList{"recently", "history", kApp, "common"}));
    EXPECT_EQ(describe(result.menu), (QStringList{"H 🚩 最近", "P 0x0401", "F 0x0401", "H 📋 履歴", "P 0x0801",
                                                  "H Front App", "P 0x0201", "P 0x0101"}));
    // Index 5 is the application's header: recently takes three entries (header, placeholder,
    // footer) and history takes two.
    const PopupEntry &appHeader = result.menu[5];
    // The substitute root takes its data and bundle id from the request's front application, and
    // its title from frontName.
    EXPECT_EQ(appHeader.record.data(), QStringLiteral("/usr/share/applications/front.desktop"));
    EXPECT_EQ(appHeader.record.bundleId(), kApp);
    EXPECT_EQ(appHeader.icon, EntryIcon::AppFile);
    EXPECT_EQ(result.menu[0].icon, EntryIcon::None);  // Data "/"

    // The placeholder row has no action and is disabled, so choosing it does nothing.
    const PopupEntry &placeholder = result.menu[1];
    EXPECT_EQ(placeholder.title, QStringLiteral(" データ未登録"));
    EXPECT_FALSE(placeholder.hasAction);
    EXPECT_FALSE(placeholder.enabled);
}

TEST_F(PopupAssemblyTest, AnApplicationNamedOutOfTheDataFolderShowsNothingOfItsOwn)
{
    // The real store, and a menu file planted where "../outside/pwn" leads
    // from its data folder.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(kDataFolderName));
    // The store looks up its folder through the callback, and the menu file is read under the data
    // folder created just before.
    MenuFileStore store([&] { return dir.path(); });
    ASSERT_TRUE(store.plistSaveRootDic(files[kCommonName]));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("outside")));
    ASSERT_TRUE(plist::writeFile(
        dir.filePath(QStringLiteral("outside/pwn.plist")),
        root(QStringLiteral("Planted"), QStringLiteral("pwn"), {text(QStringLiteral("p"))}).toVariant()));

    // The front id is used as a file name. The expected menu shows the application block as a
    // substitute (a "Front App" header and a placeholder), so the planted "p" row never appears.
    PopupRequest r = request(2 | 1, QStringLiteral("../outside/pwn"));
    r.loadMenuFile = [&](const QString &name) { return store.loadMenuFile(name); };
    EXPECT_EQ(describe(build(r).menu),
              (QStringList{"H Front App", "P 0x0201", "F 0x0201", "H 共通", "0x0101 a", "0x0102 b"}));
}

TEST_F(PopupAssemblyTest, EmptyMenuFileAsFirstBlock)
{
    // A root with no items still gets its header and footer, because it is the first block.
    files[kApp] = root(QStringLiteral("Editor"), kApp, {});
    const PopupBuildResult result = build(request(2 | 1));
    EXPECT_EQ(describe(result.menu),
              (QStringList{"H Editor", "P 0x0201", "F 0x0201", "H 共通", "0x0101 a", "0x0102 b"}));

    const PopupEntry &header = result.menu[0];
    EXPECT_EQ(header.typeCode, kTypeHeaderRow);
    EXPECT_EQ(header.tag, 0);
    EXPECT_FALSE(header.hasAction);
    EXPECT_TRUE(header.enabled);
    // The header's height is 13 × 1.618 + 2 = 23.034; a footer with an empty note is 1.0.
    EXPECT_DOUBLE_EQ(header.orderHeight, 13 * 1.618 + 2);
    // The header record is built anew and holds just these four keys; "BandleID" is the key as the
    // record uses it.
    EXPECT_EQ(header.record,
              Record(QVariantMap{{"Title", "Editor"}, {"Data", "/"}, {"Type", 188}, {"BandleID", kApp}}));
    const PopupEntry &footer = result.menu[2];
    EXPECT_EQ(footer.typeCode, kTypeFooterRow);
    EXPECT_FALSE(footer.hasAction);
    EXPECT_DOUBLE_EQ(footer.orderHeight, 1.0);
    EXPECT_EQ(footer.record, Record(QVariantMap{{"Type", 189}}));
}

// Recently shows at most its first two records, with an unnumbered line between them. The footer
// takes the tag of the last record shown: 0x0401 for one record, 0x0402 for two or more.
TEST_F(PopupAssemblyTest, RecentlyShowsTwoRecordsWithALineBetween)
{
    const struct {
        int count;
        QStringList entries;
    } cases[] = {
        {1, {"H 🚩 最近", "0x0401 r1", "F 0x0401"}},
        {2, {"H 🚩 最近", "0x0401 r1", "S", "0x0402 r2", "F 0x0402"}},
        {5, {"H 🚩 最近", "0x0401 r1", "S", "0x0402 r2", "F 0x0402"}},
    };
    for (const auto &c : cases) {
        QList<Record> items;
        for (int i = 1; i <= c.count; ++i)
            items << text(QStringLiteral("r%1").arg(i));
        files[kRecentlyName] = root(kRecentlyTitle, kRecentlyName, items);
        const PopupBuildResult result = build(request(4));
        EXPECT_EQ(describe(result.menu), c.entries) << c.count;
        for (const PopupEntry &e : result.menu) {
            if (e.kind == PopupEntryKind::Separator) {
                // These separators are made by the assembly and carry an empty record, unlike file
                // separators, which keep theirs.
                EXPECT_TRUE(e.record.isEmpty());
            }
        }
    }
}

TEST_F(PopupAssemblyTest, TagsSpellThePathAndSkipUnlistedTypes)
{
    // Records of types 9, 0 and 8 are not listed types, so they get no row and use up no number.
    // "second" is therefore 0x0102, and inside it s1 is 0x010201.
    files[kCommonName] = root(QStringLiteral("共通"), kCommonName,
                              {text(QStringLiteral("first")), typed(9), typed(0),
                               folder(QStringLiteral("second"),
                                      {typed(8), text(QStringLiteral("s1")), separator(), text(QStringLiteral("s3"))}),
                               separator(), typed(kTypeUrl, QStringLiteral("web"), QStringLiteral("https://x")),
                               typed(kTypeMultipleDocuments), typed(kTypeFileIcon), typed(kTypeOpaque),
                               typed(kTypeShell, QStringLiteral("sh"))});
    const PopupBuildResult result = build(request(1));
    // The types with no title of their own show "t", the title the typed helper gives them here.
    EXPECT_EQ(describe(result.menu), (QStringList{"H 共通", "0x0101 first", "0x0102 second >", "S 0x0103", "0x0104 web",
                                                  "0x0105 t", "0x0106 t", "0x0107 t", "0x0108 sh", "F 0x0108"}));
    const PopupEntry &second = result.menu[2];
    EXPECT_EQ(describe(second.children), (QStringList{"0x010201 s1", "S 0x010202", "0x010203 s3"}));
    EXPECT_EQ(second.typeCode, kTypeFolder | kSubmenuMark);
    EXPECT_FALSE(second.hasAction);  // choosing the folder row does nothing
    EXPECT_TRUE(second.enabled);
    EXPECT_EQ(second.children[1].record, separator());  // a separator carries its record
    // parseTag reads the tag back as block 1 and then positions 2 and 3, one byte each from the
    // high end.
    EXPECT_EQ(parseTag(second.children[2].tag), (TagPath{1, {2, 3}}));
}

// A folder makes a submenu only three levels deep. Each level adds a byte to the tag, so the
// fourth level's tag, 0x0101010101, needs more than 32 bits.
TEST_F(PopupAssemblyTest, FoldersNestThreeSubmenusDeep)
{
    Record level4 = folder(QStringLiteral("L4"), {text(QStringLiteral("deepest"))});
    Record chain =
        folder(QStringLiteral("L1"), {folder(QStringLiteral("L2"), {folder(QStringLiteral("L3"), {level4})})});
    files[kCommonName] =
        root(QStringLiteral("共通"), kCommonName, {chain, folder(QStringLiteral("after"), {text("z")})});
    const PopupBuildResult result = build(request(1));

    const PopupEntry &l1 = result.menu[1];
    ASSERT_TRUE(l1.hasSubmenu);
    const PopupEntry &l2 = l1.children.at(0);
    ASSERT_TRUE(l2.hasSubmenu);
    const PopupEntry &l3 = l2.children.at(0);
    ASSERT_TRUE(l3.hasSubmenu);
    const PopupEntry &l4 = l3.children.at(0);
    EXPECT_EQ(l1.tag, 0x0101);
    EXPECT_EQ(l2.tag, 0x010101);
    EXPECT_EQ(l3.tag, 0x01010101);
    EXPECT_EQ(l4.tag, 0x0101010101);
    EXPECT_EQ(l3.typeCode, kTypeFolder | kSubmenuMark);
    // The fourth level: a plain row without arrow, action or children.
    EXPECT_EQ(l4.title, QStringLiteral("L4"));
    EXPECT_EQ(l4.typeCode, kTypeFolder);
    EXPECT_FALSE(l4.hasSubmenu);
    EXPECT_TRUE(l4.children.empty());
    EXPECT_FALSE(l4.hasAction);
    EXPECT_FALSE(l4.enabled);
    // The depth is back to 0 for the next top-level folder.
    EXPECT_TRUE(result.menu[2].hasSubmenu);
    EXPECT_EQ(describe(result.menu[2].children), QStringList{"0x010201 z"});
}

TEST_F(PopupAssemblyTest, FileTitlesAndFlaggedCopies)
{
    Record storedFlag = typed(kTypeUrl, QStringLiteral("web"), QStringLiteral("https://x"));
    storedFlag.set(kKeyFlag, qlonglong(0x77));
    files[kCommonName] = root(QStringLiteral("共通"), kCommonName,
                              {typed(kTypeFile, QStringLiteral("Notes"), QStringLiteral("/here/notes.txt")),
                               typed(kTypeFile, QStringLiteral("Lost"), QStringLiteral("/gone/lost.txt")),
                               typed(kTypeRoot, QStringLiteral("App"), QStringLiteral("/here/app.desktop")),
                               text(QStringLiteral("plain"), QStringLiteral("echo $argv[1];")),
                               text(QStringLiteral("empty")), storedFlag, folder(QStringLiteral("f"), {})});
    // Only these paths exist. A file row whose path is missing shows the path as its title
    // (0x0102), while existing paths keep the stored title.
    existing = {QStringLiteral("/here/notes.txt"), QStringLiteral("/here/app.desktop")};
    const PopupBuildResult result = build(request(1));
    EXPECT_EQ(describe(result.menu),
              (QStringList{"H 共通", "0x0101 Notes", "0x0102 /gone/lost.txt", "0x0103 App", "0x0104 plain",
                           "0x0105 empty", "0x0106 web", "0x0107 f", "F 0x0107"}));
    // A text body that calls $argv[1] is flagged Prints, BodyScript and BodyArg1 on the copy the
    // entry holds.
    EXPECT_EQ(result.menu[4].record.flag(), kFlagPrints | kFlagBodyScript | kFlagBodyArg1);
    EXPECT_TRUE(result.menu[5].record.has(kKeyFlag));
    // A text with no body still gets a flag key, set to 0.
    EXPECT_EQ(result.menu[5].record.flag(), 0);
    EXPECT_EQ(result.menu[6].record.flag(), 0x77);  // other types keep what was stored
    EXPECT_FALSE(result.menu[7].record.has(kKeyFlag));
    // An empty folder has no submenu and keeps its action.
    EXPECT_FALSE(result.menu[7].hasSubmenu);
    // A folder with no children has no submenu and keeps its action, unlike a folder with
    // children, whose row does nothing.
    EXPECT_TRUE(result.menu[7].hasAction);
    EXPECT_EQ(result.menu[7].typeCode, kTypeFolder);
    for (size_t i = 1; i < 8; ++i)
        EXPECT_EQ(result.menu[i].icon, EntryIcon::Record);
    // The assembly never changes the menu file's own records.
    EXPECT_FALSE(files[kCommonName].items()[3].has(kKeyFlag));
}

TEST_F(PopupAssemblyTest, TitleScriptsRunOrWaitForThePopup)
{
    Record script = typed(kTypeScript, QStringLiteral("echo date('H:i');"), QStringLiteral("echo 1;"));
    Record quiet = typed(kTypeScript, QStringLiteral("大文字に"), QStringLiteral("echo strtoupper($argv[1]);"));
    Record shell = typed(kTypeShell, QStringLiteral("echo shell title"), QStringLiteral("#!/bin/sh\necho hi"));
    files[kCommonName] = root(QStringLiteral("共通"), kCommonName, {script, quiet, shell});

    PopupBuildResult result = build(request(1));
    EXPECT_EQ(describe(result.menu), (QStringList{"H 共通", "0x0101 ran: echo date('H:i');", "0x0102 大文字に",
                                                  "0x0103 echo shell title", "F 0x0103"}));
    // Of the three records, only the first has its title run as a script.
    ASSERT_EQ(scripted.size(), 1);
    // The script gets the flagged copy.
    EXPECT_EQ(scripted[0].flag(), kFlagPrints | kFlagTitleScript | kFlagBodyScript);
    // The script gets the same flagged copy the entry holds, so it can read the flags the assembly
    // just set.
    EXPECT_EQ(scripted[0], result.menu[1].record);

    scripted.clear();
    PopupRequest later = request(1);
    // With this switch, the title is not run. A fixed waiting text takes its place and the runner
    // is never called.
    later.env.switches = settingPopPopstPHPExec;
    result = build(later);
    EXPECT_EQ(result.menu[1].title,
              QStringLiteral("ポップアップ表示優先 ⌚️ PHP スクリプト 未処理"));
    EXPECT_TRUE(scripted.isEmpty());
}

TEST_F(PopupAssemblyTest, MalformedItemLists)
{
    // A lone element that is not a record: header, placeholder, no footer.
    Record lone = makeRootRecord(QStringLiteral("共通"), kCommonName);
    lone.set(kKeyMenuItems, QVariantList{QStringLiteral("not a record")});
    files[kCommonName] = lone;
    // A list whose only element is not a record gets a header and a placeholder, but no footer,
    // even as the first block.
    EXPECT_EQ(describe(build(request(1)).menu), (QStringList{"H 共通", "P 0x0101"}));

    // Among records, such elements are skipped without a number.
    Record mixed = makeRootRecord(QStringLiteral("共通"), kCommonName);
    mixed.set(kKeyMenuItems, QVariantList{42, text(QStringLiteral("a")).toVariant(), QStringLiteral("x"),
                                          text(QStringLiteral("b")).toVariant()});
    files[kCommonName] = mixed;
    // Elements that are not records are skipped without using up a number: "a" and "b" stay 0x0101
    // and 0x0102.
    EXPECT_EQ(describe(build(request(1)).menu), (QStringList{"H 共通", "0x0101 a", "0x0102 b", "F 0x0102"}));
}

TEST(PopupBuildMenuRoot, DisabledRootsAndFooterHeights)
{
    PopupBuildEnv env;
    // The disable list holds bundle-id prefixes. "com.parallels" matches "com.parallels.desktop".
    env.disable = {QString(), QStringLiteral("com.parallels")};
    const Record disabled = root(QStringLiteral("VM"), QStringLiteral("com.parallels.desktop"), {text("a")});
    int depth = 0;
    // A disabled file adds nothing: with no level given the result is nullopt, and a level that is
    // given comes back with its one footer and nothing added.
    EXPECT_EQ(appendMenuFileEntries(disabled, std::nullopt, 2, &depth, env), std::nullopt);
    const PopupLevel given{buildMenuItemRootFooter(QString(""), env)};
    const std::optional<PopupLevel> unchanged = appendMenuFileEntries(disabled, given, 2, &depth, env);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->size(), 1u);
    // An empty prefix disables nothing.
    EXPECT_TRUE(appendMenuFileEntries(root("C", kCommonName, {}), std::nullopt, 1, &depth, env));

    env.labelFontSize = 11;
    // With font size 11, a footer with no note is 0 high, an empty note 1.0 and the note "note"
    // 17.0.
    EXPECT_DOUBLE_EQ(buildMenuItemRootFooter(std::nullopt, env).orderHeight, 0.0);
    EXPECT_DOUBLE_EQ(buildMenuItemRootFooter(QString(""), env).orderHeight, 1.0);
    EXPECT_DOUBLE_EQ(buildMenuItemRootFooter(QStringLiteral("note"), env).orderHeight, 17.0);
}

}  // namespace
