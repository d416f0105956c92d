// The column chain: selection cascading, writing a change back up to the
// root file, where items may be placed, pointing the editor at a menu file,
// row texts and heights, and in-place title edits.
#include "editor_fixture.h"

#include "editor/editor_row_content.h"
#include "support/event_loop.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>

using namespace vorozo;
using namespace vorozo::test;

namespace {

using EditorColumnsTest = EditorFixture;

TEST_F(EditorColumnsTest, SelectionCascadesToTheRight)
{
    open();
    EXPECT_EQ(columnTree(0), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_EQ(columnTree(1), QStringLiteral("<none>"));

    select({1, 1});  // F, then G
    EXPECT_EQ(columnTree(1), QStringLiteral("F1,G[G1,H[H1]],─"));
    EXPECT_EQ(columnTree(2), QStringLiteral("G1,H[H1]"));
    EXPECT_EQ(col(1).selectedRow(), 1);

    // A text item in column 0 empties both columns to the right.
    select({0});
    EXPECT_EQ(columnTree(1), QStringLiteral("<none>"));
    EXPECT_EQ(columnTree(2), QStringLiteral("<none>"));
    EXPECT_EQ(col(0).selectedRow(), 0);

    // A folder in column 0 fills column 1 and empties column 2.
    select({1, 1});
    select({1});
    EXPECT_EQ(columnTree(1), QStringLiteral("F1,G[G1,H[H1]],─"));
    EXPECT_EQ(columnTree(2), QStringLiteral("<none>"));
    EXPECT_EQ(col(1).selectedRow(), -1);

    // An empty proposal (a click below the rows) empties the right and selects nothing.
    m_chain.proposeSelection(col(0), -1);
    EXPECT_EQ(col(0).selectedRow(), -1);
    EXPECT_EQ(columnTree(1), QStringLiteral("<none>"));

    // While the popover is shown, a proposal is refused.
    select({1});
    m_host.popoverShown = true;
    EXPECT_FALSE(m_chain.proposeSelection(col(0), 3));
    EXPECT_EQ(col(0).selectedRow(), 1);
    EXPECT_EQ(columnTree(1), QStringLiteral("F1,G[G1,H[H1]],─"));
}

// Each step runs on the editor with F and G selected and must reach the file at once.
struct WriteBackCase {
    const char *name;
    std::function<void(EditorFixture &, EditorColumns &, EditorItemCommands &)> step;
    const char *file;
};

class EditorWriteBack : public EditorFixture, public ::testing::WithParamInterface<WriteBackCase> {};

TEST_P(EditorWriteBack, ReachesTheRootFileInOnePass)
{
    open();
    select({1, 1});
    GetParam().step(*this, m_chain, m_commands);
    EXPECT_EQ(fileTree(), QString::fromUtf8(GetParam().file));
    // The columns hold what the file holds.
    EXPECT_EQ(columnTree(0), fileTree());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EditorWriteBack,
    ::testing::Values(WriteBackCase{"RenameThreeLevelsDeep",
                                    [](EditorFixture &, EditorColumns &c, EditorItemCommands &) {
                                        c.commitTitleEdit(c.column(2), 0, QStringLiteral("G1'"));
                                    },
                                    "A,F[F1,G[G1',H[H1]],─],─,B"},
                      WriteBackCase{"InsertBelowTheSelectedRow",
                                    [](EditorFixture &, EditorColumns &c, EditorItemCommands &k) {
                                        c.column(2).selectRow(0);
                                        k.insertItem(c.column(2), textItem(QStringLiteral("N")));
                                    },
                                    "A,F[F1,G[G1,N,H[H1]],─],─,B"},
                      WriteBackCase{"InsertWithoutSelectionAppends",
                                    [](EditorFixture &, EditorColumns &c, EditorItemCommands &k) {
                                        k.insertItem(c.column(2), textItem(QStringLiteral("N")));
                                    },
                                    "A,F[F1,G[G1,H[H1],N],─],─,B"},
                      WriteBackCase{"DeletingTheLastItemsRemovesMenuItems",
                                    [](EditorFixture &, EditorColumns &c, EditorItemCommands &k) {
                                        for (int i = 0; i < 2; ++i) {
                                            c.column(2).selectRow(0);
                                            k.deleteItem(c.column(2), true);
                                        }
                                    },
                                    "A,F[F1,G,─],─,B"},
                      WriteBackCase{"DropAboveAndOnAFolder",
                                    [](EditorFixture &, EditorColumns &c, EditorItemCommands &) {
                                        c.column(2).insertRecord(folder(QStringLiteral("E"), {}), 0,
                                                                 DropOperation::Above);
                                        c.column(2).insertRecord(textItem(QStringLiteral("X")), 2, DropOperation::On);
                                    },
                                    "A,F[F1,G[E,G1,H[H1,X]],─],─,B"},
                      WriteBackCase{"DeleteInColumnZeroEmptiesTheOthers",
                                    [](EditorFixture &f, EditorColumns &c, EditorItemCommands &k) {
                                        k.deleteItem(c.column(0), true);
                                        EXPECT_EQ(f.columnTree(1), QStringLiteral("<none>"));
                                        EXPECT_EQ(f.columnTree(2), QStringLiteral("<none>"));
                                        // An edit in an emptied column changes nothing.
                                        k.insertItem(c.column(2), textItem(QStringLiteral("lost")));
                                    },
                                    "A,─,B"}),
    [](const ::testing::TestParamInfo<WriteBackCase> &info) { return std::string(info.param.name); });

TEST_F(EditorColumnsTest, NestedApplicationRootAlsoRewritesItsOwnFile)
{
    // A root record kept as a folder: its items are its own menu file's too.
    Record nested = makeRootRecord(QStringLiteral("Other"), QStringLiteral("org.example.Other"));
    nested.setItems({textItem(QStringLiteral("O1"))});
    writeMenu(kTestBundleId, {nested});
    Record otherRoot = makeRootRecord(QStringLiteral("Other title"), QStringLiteral("org.example.Other"));
    otherRoot.set(QStringLiteral("Extra"), QStringLiteral("kept"));
    ASSERT_TRUE(plist::writeFile(menuPath(QStringLiteral("org.example.Other")), otherRoot.toVariant()));

    open();
    select({0});
    m_commands.insertItem(col(1), textItem(QStringLiteral("O2")));
    EXPECT_EQ(fileTree(), QStringLiteral("Other[O1,O2]"));
    EXPECT_EQ(fileTree(QStringLiteral("org.example.Other")), QStringLiteral("O1,O2"));
    const std::optional<Record> other = m_store.loadMenuFile(QStringLiteral("org.example.Other"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->title(), QStringLiteral("Other title"));
    EXPECT_EQ(other->value(QStringLiteral("Extra")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(other->type(), int(kTypeRoot));

    // A bundle identifier that would lead out of the data folder is not written.
    EXPECT_FALSE(m_chain.saveItemsOfMenuFile(QStringLiteral("../escape"), {textItem(QStringLiteral("x"))}));
    EXPECT_FALSE(QFileInfo::exists(QDir(m_dir.path()).filePath(QStringLiteral("escape.plist"))));
}

TEST_F(EditorColumnsTest, AnOldFileOfItemsAloneIsSavedBackToItself)
{
    // Written by the old format: a dictionary with its items and nothing else.
    const QString old = QStringLiteral("org.example.Old");
    QVariantMap items;
    items.insert(kKeyMenuItems, QVariantList{textItem(QStringLiteral("O1")).toVariant()});
    ASSERT_TRUE(plist::writeFile(menuPath(old), items));

    open(old);
    EXPECT_EQ(columnTree(0), QStringLiteral("O1"));
    m_commands.insertItem(col(0), textItem(QStringLiteral("O2")));
    EXPECT_EQ(fileTree(old), QStringLiteral("O1,O2"));
    EXPECT_TRUE(m_host.lastFooter().isEmpty() || !m_host.lastFooter().contains(QStringLiteral("保存できません")))
        << m_host.lastFooter().toStdString();

    // Moved into it from another file: it arrives there.
    writeMenu(kTestBundleId, {textItem(QStringLiteral("A"))});
    open();
    select({0});
    m_commands.moveItemToMenuFile(col(0), old, false);
    EXPECT_EQ(fileTree(old), QStringLiteral("O1,O2,A"));
    EXPECT_EQ(fileTree(), QString());
}

TEST_F(EditorColumnsTest, WherePlacingIsAllowed)
{
    struct Case {
        std::vector<int> selection;
        int column;
        bool allowed;
    };
    const Case cases[] = {
        {{}, 0, true},    // column 0 always, once a file is shown
        {{}, 1, false},   // nothing selected to the left
        {{0}, 1, false},  // a text item selected to the left
        {{2}, 1, false},  // a separator
        {{1}, 1, true},   // a folder
        {{1}, 2, false}, {{1, 0}, 2, false}, {{1, 1}, 2, true},
    };
    open();
    for (const Case &c : cases) {
        select({-1});
        int index = 0;
        for (int row : c.selection)
            m_chain.proposeSelection(col(index++), row);
        EXPECT_EQ(col(c.column).isPutOnItemEnable(), c.allowed)
            << "column " << c.column << " after " << c.selection.size();
    }
    // A column 0 that lists nothing takes nothing either.
    m_chain.setMenuFile(kCommonName, false);
    EXPECT_FALSE(col(0).isPutOnItemEnable());
}

TEST_F(EditorColumnsTest, PointingAtMenuFiles)
{
    m_host.selector = {
        {false, QStringLiteral("共通"), {}, makeRootRecord(QStringLiteral("c"), kCommonName), false},
        {true, QString(), {}, Record(), false},
        {false, QStringLiteral("Test"), {}, makeRootRecord(QStringLiteral("t"), kTestBundleId), false},
    };
    m_chain.setMenuFile(kTestBundleId, true);
    EXPECT_EQ(m_host.editorViewShown, 1);
    EXPECT_EQ(m_host.broughtToFront, 1);
    EXPECT_EQ(m_host.selectedEntry, 2);
    EXPECT_EQ(m_host.representedFile, menuPath(kTestBundleId));
    EXPECT_EQ(m_host.selectorRebuilds, 0);

    // No common file: the editor shows nothing.
    select({1});
    m_chain.setMenuFile(kCommonName, false);
    EXPECT_EQ(m_host.broughtToFront, 1);
    EXPECT_EQ(col(0).getTableDic(), std::nullopt);
    EXPECT_EQ(col(1).getTableDic(), std::nullopt);
    EXPECT_EQ(col(0).selectedRow(), -1);
    EXPECT_EQ(m_host.selectedEntry, 0);

    // No file for an application: the front application's new root, with a hint.
    m_chain.setMenuFile(QStringLiteral("org.example.Missing"), false);
    EXPECT_EQ(col(0).getTableDic(), m_host.frontRoot);
    EXPECT_EQ(m_host.lastFooter(), kFooterAddItemHint);
    EXPECT_EQ(m_host.footers.last().second, 8.0);
    EXPECT_EQ(m_host.selectorRebuilds, 1);
    EXPECT_EQ(m_host.selectedEntry, 0);  // not in the selector: left as it was
}

TEST_F(EditorColumnsTest, UnreadableFileIsShownAsNothingAndNeverOverwritten)
{
    const QByteArray garbage = "<?xml version=\"1.0\"?><plist><dict><key>Type</key>";
    writeFile(menuPath(QStringLiteral("org.example.Broken")), garbage);
    m_chain.setMenuFile(QStringLiteral("org.example.Broken"), false);
    EXPECT_EQ(col(0).getTableDic(), std::nullopt);
    EXPECT_EQ(m_host.selectorRebuilds, 0);
    ASSERT_FALSE(m_host.footers.isEmpty());
    EXPECT_EQ(m_host.lastFooter(), kFooterUnreadableFile.arg(m_store.lastError()));
    EXPECT_TRUE(m_host.lastFooter().contains(QStringLiteral("org.example.Broken.plist")));

    m_commands.insItem(col(0), textItem(QStringLiteral("new")));
    m_commands.pasteItem(col(0));
    EXPECT_EQ(m_host.beeps, 1);
    EXPECT_EQ(readFile(menuPath(QStringLiteral("org.example.Broken"))), garbage);
}

TEST_F(EditorColumnsTest, AnApplicationWhoseNameIsNoPlainFileNameIsShownAsNothing)
{
    // The front application's window gave a name that names no file in the
    // data folder: nothing is shown, and nothing can be added to be saved.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("outside")));
    for (const QString &name : {QStringLiteral("../outside/pwn"), QStringLiteral(".hidden")}) {
        SCOPED_TRACE(name.toStdString());
        m_host.frontRoot = makeAppRootRecord(QStringLiteral("pwn"), QStringLiteral("/usr/bin/pwn"), name);
        m_host.footers.clear();
        m_chain.setMenuFile(name, false);
        EXPECT_EQ(col(0).getTableDic(), std::nullopt);
        EXPECT_EQ(m_host.selectorRebuilds, 0);
        EXPECT_TRUE(m_host.lastFooter().contains(QLatin1String("cannot name a menu file")))
            << m_host.lastFooter().toStdString();

        const int beeps = m_host.beeps;
        m_commands.insItem(col(0), textItem(QStringLiteral("new")));
        EXPECT_EQ(m_host.beeps, beeps + 1);
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("outside/pwn.plist"))));
    EXPECT_FALSE(QFileInfo::exists(menuPath(QStringLiteral(".hidden"))));
}

TEST_F(EditorColumnsTest, SettingTheRecordClearsUndo)
{
    open();
    select({1, 0});
    m_commands.deleteItem(col(1), true);
    ASSERT_TRUE(m_undo.canUndo());
    select({1});  // the same folder again replaces column 1's record
    EXPECT_FALSE(m_undo.canUndo());
}

TEST_F(EditorColumnsTest, RowTextsAndHeights)
{
    const double line = FixedMeasurer::kLineHeight;
    struct Case {
        Record record;
        const char *text;
        double height;
    };
    const Case cases[] = {
        {separator(), "─", kSeparatorRowHeight},
        {textItem(QStringLiteral("one")), "one", line + 2},
        {textItem(QStringLiteral("two\nlines")), "two\nlines", 2 * line + 2},
        {textItem(QStringLiteral("  trailing\n\n")), "trailing", line + 2},
        {textItem(QStringLiteral("  no line feed  ")), "  no line feed  ", line + 2},
        {textItem(QStringLiteral("\u3000wide\u3000\n")), "wide", line + 2},
        // A PHP title that prints shows and measures its first line only.
        {*makeRecord(kTypeScript, QStringLiteral("<?php echo date('Y');\n?>")), "<?php echo date('Y');", line + 2},
        {*makeRecord(kTypeScript, QStringLiteral("plain\ntitle")), "plain\ntitle", 2 * line + 2},
        {*makeRecord(kTypeShell, QStringLiteral("#!/bin/sh\necho hi")), "#!/bin/sh", line + 2},
        {Record(QVariantMap{{kKeyType, qlonglong(kTypeText)}}), "", line + 2},  // measured as "err"
    };
    const FixedMeasurer measurer;
    for (const Case &c : cases) {
        EXPECT_EQ(tableRowText(c.record), QString::fromUtf8(c.text)) << c.text;
        EXPECT_DOUBLE_EQ(tableRowHeight(c.record, measurer), c.height) << c.text;
    }
    EXPECT_DOUBLE_EQ(kSeparatorRowHeight, 11.74289245982695);
    EXPECT_DOUBLE_EQ(m_chain.heightOfRow(col(1), 0), 19.0);
}

TEST_F(EditorColumnsTest, InPlaceTitleEdits)
{
    writeMenu(kTestBundleId, {*makeRecord(kTypeScript, QStringLiteral("<?php echo $x;?>")),
                              *makeRecord(kTypeScript, QStringLiteral("plain php")), textItem(QStringLiteral("t"))});
    open();
    EXPECT_FALSE(m_chain.mayEditTitle(col(0), 0));
    ASSERT_EQ(m_host.footers.size(), 1);
    EXPECT_EQ(m_host.footers[0].first, kFooterNoRenameScriptTitle);
    EXPECT_EQ(m_host.footers[0].second, 4.0);
    EXPECT_TRUE(m_chain.mayEditTitle(col(0), 1));
    EXPECT_TRUE(m_chain.mayEditTitle(col(0), 2));
    EXPECT_FALSE(m_chain.mayEditTitle(col(1), 0));  // an empty column

    EXPECT_TRUE(m_chain.commitTitleEdit(col(0), 2, QStringLiteral("renamed")));
    EXPECT_EQ(fileTree(), QStringLiteral("<?php echo $x;?>,plain php,renamed"));
}

// Another program (`vorozo add`, `import`, a second Vorozo, a sync tool)
// writes the menu file the editor shows.
class EditorFollowsDiskTest : public EditorFixture {
public:
    void changeOnDisk(const std::function<void(QList<Record> &)> &change)
    {
        MenuFileStore other{[this] { return m_dir.path(); }};
        Record root = other.loadMenuFile(kTestBundleId).value();
        QList<Record> items = root.items();
        change(items);
        root.setItems(items);
        ASSERT_TRUE(other.plistSaveRootDic(root));
    }
    static void append(QList<Record> &items) { items.append(textItem(QStringLiteral("Added"))); }
};

TEST_F(EditorFollowsDiskTest, AnEditKeepsWhatAnotherProgramWroteMeanwhile)
{
    open();
    changeOnDisk(append);
    // The user deletes B before the editor has seen the change.
    select({3});
    m_commands.deleteItem(col(0), true);
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,Added"));
    EXPECT_EQ(columnTree(0), fileTree());

    // An edit inside a folder, after another append.
    changeOnDisk(append);
    select({1, 0});
    m_chain.commitTitleEdit(col(1), 0, QStringLiteral("F1 renamed"));
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1 renamed,G[G1,H[H1]],─],─,Added,Added"));
    EXPECT_EQ(columnTree(0), fileTree());
    EXPECT_FALSE(m_host.lastFooter().contains(kFooterChangedOnDisk));
}

TEST_F(EditorFollowsDiskTest, AnEditThatClashesIsRefusedAndTheFileShown)
{
    open();
    changeOnDisk([](QList<Record> &items) { items[0] = textItem(QStringLiteral("A from elsewhere")); });
    m_chain.commitTitleEdit(col(0), 0, QStringLiteral("A mine"));
    EXPECT_EQ(m_host.lastFooter(), kFooterChangedOnDisk);
    EXPECT_EQ(fileTree(), QStringLiteral("A from elsewhere,F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_TRUE(waitUntil([&] { return columnTree(0) == fileTree(); }, 5000)) << columnTree(0).toStdString();
}

TEST_F(EditorFollowsDiskTest, ShowsChangesOnDiskKeepingTheSelectionButNotUnderAnOpenEdit)
{
    open();
    select({1, 1});
    changeOnDisk(append);
    ASSERT_TRUE(waitUntil([&] { return columnTree(0) == fileTree(); }, 5000)) << columnTree(0).toStdString();
    EXPECT_EQ(col(0).selectedRow(), 1);
    EXPECT_EQ(col(1).selectedRow(), 1);
    EXPECT_EQ(columnTree(2), QStringLiteral("G1,H[H1]"));

    // While the item editor or a title edit is open, the rows stay put under it.
    for (bool *open : {&m_host.popoverShown, &m_host.editingTitle}) {
        *open = true;
        changeOnDisk(append);
        spinEventLoop(1000);
        EXPECT_NE(columnTree(0), fileTree());
        *open = false;
        EXPECT_TRUE(waitUntil([&] { return columnTree(0) == fileTree(); }, 5000));
    }
}

}  // namespace
