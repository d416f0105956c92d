// The item commands on a temporary data folder: every command's effect on
// the menu files, the delete confirmation, undo, copy and paste, and the
// duplicate or move into another menu file.
#include "editor_fixture.h"

#include "editor/editor_context_menu.h"
#include "editor/editor_key_table.h"
#include "library/pasteboard_import.h"
#include "support/temp_home.h"

using namespace vorozo;
using namespace vorozo::test;

namespace {

using EditorItemCommandsTest = EditorFixture;

TEST_F(EditorItemCommandsTest, DeleteAsksOnlyForFolders)
{
    open();
    // A text item goes at once, even when confirmation is asked.
    select({0});
    m_commands.deleteItem(col(0), false);
    EXPECT_FALSE(m_host.pendingConfirmation);
    EXPECT_EQ(fileTree(), QStringLiteral("F[F1,G[G1,H[H1]],─],─,B"));

    // A folder waits for the answer; "Cancel" keeps it.
    select({0});
    m_commands.deleteItem(col(0), false);
    ASSERT_TRUE(m_host.pendingConfirmation);
    std::exchange(m_host.pendingConfirmation, nullptr)(false);
    EXPECT_EQ(fileTree(), QStringLiteral("F[F1,G[G1,H[H1]],─],─,B"));

    // An answer about a row that is no longer selected deletes nothing.
    m_commands.deleteItem(col(0), false);
    auto stale = std::exchange(m_host.pendingConfirmation, nullptr);
    select({2});
    stale(true);
    EXPECT_EQ(fileTree(), QStringLiteral("F[F1,G[G1,H[H1]],─],─,B"));

    select({0});
    m_commands.deleteItem(col(0), false);
    std::exchange(m_host.pendingConfirmation, nullptr)(true);
    EXPECT_EQ(fileTree(), QStringLiteral("─,B"));
    EXPECT_EQ(col(0).selectedRow(), -1);
    EXPECT_EQ(columnTree(1), QStringLiteral("<none>"));

    // Cutting a folder asks whatever the switch says; cutting a text never does.
    setSwitch(settingDeleteAlert, false);
    writeMenu(kTestBundleId,
              {folder(QStringLiteral("E"), {textItem(QStringLiteral("e"))}), textItem(QStringLiteral("t"))});
    open();
    select({0});
    m_commands.cutItem(col(0));
    EXPECT_TRUE(std::exchange(m_host.pendingConfirmation, nullptr));
    select({1});
    m_commands.cutItem(col(0));
    EXPECT_FALSE(m_host.pendingConfirmation);
    EXPECT_EQ(fileTree(), QStringLiteral("E[e]"));
}

TEST_F(EditorItemCommandsTest, UndoRestoresTheColumnAndSaves)
{
    open();
    select({1});
    col(1).selectRow(1);
    m_commands.deleteItem(col(1), true);
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,─],─,B"));
    ASSERT_TRUE(m_undo.canUndo());
    m_undo.undo();
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_EQ(columnTree(1), QStringLiteral("F1,G[G1,H[H1]],─"));
    EXPECT_EQ(col(1).selectedRow(), -1);
    // The undo is not redone, and a second undo has nothing left.
    EXPECT_FALSE(m_undo.canRedo());
    m_undo.redo();
    m_undo.undo();
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B"));

    // Edits made after the deletion survive its undo.
    col(1).selectRow(0);
    m_commands.deleteItem(col(1), true);
    m_chain.commitTitleEdit(col(1), 0, QStringLiteral("G renamed"));
    m_undo.undo();
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G renamed[G1,H[H1]],─],─,B"));

    // Without the switch nothing is recorded.
    setSwitch(settingDeleteUndo, false);
    col(1).selectRow(0);
    m_commands.deleteItem(col(1), true);
    EXPECT_FALSE(m_undo.canUndo());
}

TEST_F(EditorItemCommandsTest, UndoAfterSelectingAnotherFolderDoesNothing)
{
    writeMenu(kTestBundleId,
              {folder(QStringLiteral("P"), {textItem(QStringLiteral("p1")), textItem(QStringLiteral("p2"))}),
               folder(QStringLiteral("Q"), {textItem(QStringLiteral("q1"))})});
    open();
    select({0, 0});
    m_commands.deleteItem(col(1), true);
    select({1});
    m_undo.undo();
    // p1 does not come back, and nothing lands in Q.
    EXPECT_EQ(fileTree(), QStringLiteral("P[p2],Q[q1]"));
}

TEST_F(EditorItemCommandsTest, CopyAndPaste)
{
    open();
    select({1, 1});
    m_commands.copyItem(col(1));
    ASSERT_TRUE(m_clipboard.data);
    EXPECT_EQ(m_clipboard.data->formats(), QStringList{kMimeEditorRow});
    EXPECT_EQ(m_host.lastFooter(), kFooterCopied);

    // An editor row is pasted whole, below the selected row.
    select({3});
    m_commands.pasteItem(col(0));
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B,G[G1,H[H1]]"));

    // Plain text goes through the import rules: a web address gives a URL
    // and a text record, which land below the selection in reverse order.
    m_clipboard.setText(QStringLiteral("https://example.org"));
    select({0});
    m_commands.pasteItem(col(0));
    EXPECT_EQ(fileTree().section(QLatin1Char(','), 0, 2), QStringLiteral("A,https://example.org,https://example.org"));
    const Record first = *col(0).objectAtIndex(1);
    EXPECT_EQ(first.type(), int(kTypeText));
    EXPECT_EQ(col(0).objectAtIndex(2)->type(), int(kTypeUrl));

    // A column where nothing may be placed refuses with a message.
    m_commands.pasteItem(col(1));
    EXPECT_EQ(m_host.lastFooter(), kFooterPasteRefused);
    EXPECT_EQ(m_host.footers.last().second, 4.0);

    // A damaged editor row is reported and changes nothing.
    const QString before = fileTree();
    auto broken = std::make_shared<QMimeData>();
    broken->setData(kMimeEditorRow, "<plist><dict><key>");
    m_clipboard.data = broken;
    m_commands.pasteItem(col(0));
    EXPECT_EQ(m_host.lastFooter(), kFooterPasteUnreadable);
    EXPECT_EQ(fileTree(), before);
}

TEST_F(EditorItemCommandsTest, DuplicateAndInsert)
{
    open();
    m_commands.dupItem(col(0));  // nothing selected
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_TRUE(m_host.footers.isEmpty());

    select({3});
    m_commands.dupItem(col(0));
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B,B"));
    EXPECT_EQ(m_host.lastFooter(), kFooterDuplicated);
    EXPECT_EQ(col(0).selectedRow(), 3);

    // With settingAddAndEdit a new item is selected and opened, a separator only selected.
    m_commands.insItem(col(0), textItem(QStringLiteral("N")));
    EXPECT_EQ(col(0).selectedRow(), 4);
    ASSERT_EQ(m_host.popovers.size(), 1);
    EXPECT_EQ(m_host.popovers[0], qMakePair(0, 4));
    m_commands.insItem(col(0), separator());
    EXPECT_EQ(col(0).selectedRow(), 5);
    EXPECT_EQ(m_host.popovers.size(), 1);
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B,N,─,B"));

    // Where nothing may be placed, a beep; without a data folder, nothing at all.
    m_commands.insItem(col(1), textItem(QStringLiteral("x")));
    EXPECT_EQ(m_host.beeps, 1);
    m_host.folderExists = false;
    m_commands.insItem(col(1), textItem(QStringLiteral("x")));
    EXPECT_EQ(m_host.beeps, 1);
}

TEST_F(EditorItemCommandsTest, DuplicateOrMoveIntoAnotherFile)
{
    const QString other = QStringLiteral("org.example.Other");
    writeMenu(other, {textItem(QStringLiteral("o"))});
    open();
    select({1});
    m_commands.menuSel(col(0),
                       Record(QVariantMap{{kKeyType, qlonglong(kCommandDuplicateToFile)}, {kKeyBundleId, other}}));
    EXPECT_EQ(fileTree(other), QStringLiteral("o,F[F1,G[G1,H[H1]],─]"));
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_EQ(m_host.lastFooter(), kFooterDuplicatedToFile);

    select({0});
    m_commands.moveItemToMenuFile(col(0), other, false);
    EXPECT_EQ(fileTree(other), QStringLiteral("o,F[F1,G[G1,H[H1]],─],A"));
    EXPECT_EQ(fileTree(), QStringLiteral("F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_EQ(m_host.lastFooter(), kFooterMovedToFile);

    // A target that cannot be read: nothing moves.
    writeFile(menuPath(QStringLiteral("org.example.Broken")), "not a plist");
    select({2});
    m_commands.moveItemToMenuFile(col(0), QStringLiteral("org.example.Broken"), false);
    m_commands.moveItemToMenuFile(col(0), QStringLiteral("org.example.Missing"), false);
    EXPECT_EQ(fileTree(), QStringLiteral("F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_EQ(readFile(menuPath(QStringLiteral("org.example.Broken"))), QByteArray("not a plist"));

    // The file being edited is not a target: its columns would overwrite it.
    m_commands.moveItemToMenuFile(col(0), kTestBundleId, false);
    EXPECT_EQ(fileTree(), QStringLiteral("F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_EQ(m_host.beeps, 1);
}

TEST(EditorKeyTable, KeysToCommands)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        EditorKeyCommand command;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Case cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, EditorKeyCommand::DeleteAsk},
        {Qt::Key_Delete, Qt::KeypadModifier, EditorKeyCommand::DeleteAsk},
        {Qt::Key_Delete, ctrl, EditorKeyCommand::PassOn},
        {Qt::Key_Backspace, Qt::NoModifier, EditorKeyCommand::DeleteAsk},
        {Qt::Key_Backspace, ctrl, EditorKeyCommand::DeleteNow},
        {Qt::Key_Backspace, Qt::ShiftModifier, EditorKeyCommand::Consume},
        {Qt::Key_Backspace, ctrl | Qt::AltModifier, EditorKeyCommand::Consume},
        {Qt::Key_S, ctrl, EditorKeyCommand::InsertSeparator},
        {Qt::Key_D, ctrl, EditorKeyCommand::Duplicate},
        {Qt::Key_X, ctrl, EditorKeyCommand::Cut},
        {Qt::Key_C, ctrl, EditorKeyCommand::Copy},
        {Qt::Key_V, ctrl, EditorKeyCommand::Paste},
        {Qt::Key_T, ctrl, EditorKeyCommand::InsertText},
        {Qt::Key_Z, ctrl, EditorKeyCommand::Undo},
        {Qt::Key_S, Qt::NoModifier, EditorKeyCommand::PassOn},
        {Qt::Key_V, ctrl | Qt::ShiftModifier, EditorKeyCommand::PassOn},
        {Qt::Key_F, ctrl | Qt::ShiftModifier, EditorKeyCommand::PassOn},
        {Qt::Key_Down, Qt::NoModifier, EditorKeyCommand::PassOn},
    };
    for (const Case &c : cases)
        EXPECT_EQ(editorKeyCommand(c.key, c.mods), c.command) << std::hex << c.key << " " << c.mods.toInt();
}

TEST_F(EditorItemCommandsTest, ContextMenuEntriesAndEnablement)
{
    m_host.selector = {
        {false, QStringLiteral("共通"), {}, makeRootRecord(QStringLiteral("c"), kCommonName), false},
        {false, QStringLiteral("Test"), {}, makeRootRecord(QStringLiteral("t"), kTestBundleId), true},
    };
    open();
    const auto titles = [](const EditorMenu &menu) {
        QStringList list;
        for (const EditorMenuEntry &e : menu.entries)
            list << (e.separator ? QStringLiteral("-") : e.title + (e.enabled ? QString() : QStringLiteral("(off)")));
        return list.join(QLatin1Char('|'));
    };
    EditorMenu menu = menuForEvent(m_chain, col(0), -1);
    EXPECT_EQ(menu.title, QStringLiteral("defaultMenu"));
    const QString expected =
        QStringLiteral("新規 📄 テキスト|新規 ➖ セパレーター|新規 📂 フォルダ サブメニュー|-|"
                       "新規PHPひな形 ↔️ 範囲変換|新規 PHPひな形 📋 加工|"
                       "新規 PHPひな形 📅 日付時刻|新規PHPひな形 ✂️ タブ区切り選択|-|"
                       "複製(off)|コピー(off)|カット(off)|ペースト(off)|-|指定先に複製(off)");
    EXPECT_EQ(titles(menu), expected);
    EXPECT_EQ(menu.entries[0].shortcut, QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(menu.entries[2].shortcut, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    EXPECT_EQ(menu.entries[0].record->title(), QStringLiteral("テキスト"));
    EXPECT_EQ(menu.entries[4].record->type(), int(kTypeScript));  // a template record as it stands
    EXPECT_TRUE(menu.entries.last().submenu.isEmpty());

    // A right click on a row selects it first; then the row commands and the
    // targets are there, the file being edited disabled.
    m_clipboard.setText(QStringLiteral("some text"));
    menu = menuForEvent(m_chain, col(0), 1);
    EXPECT_EQ(col(0).selectedRow(), 1);
    EXPECT_EQ(columnTree(1), QStringLiteral("F1,G[G1,H[H1]],─"));
    EXPECT_TRUE(titles(menu).endsWith(QStringLiteral("|複製|コピー|カット|ペースト|-|指定先に複製")));
    const QList<EditorMenuEntry> &targets = menu.entries.last().submenu;
    ASSERT_EQ(targets.size(), 2);
    EXPECT_TRUE(targets[0].enabled);
    EXPECT_EQ(targets[0].record->type(), int(kCommandDuplicateToFile));
    EXPECT_EQ(targets[0].record->bundleId(), kCommonName);
    EXPECT_FALSE(targets[1].enabled);
    EXPECT_FALSE(targets[1].checked);

    // Without settingSelectItemDefMenu the selection stays.
    setSwitch(settingSelectItemDefMenu, false);
    menuForEvent(m_chain, col(0), 3);
    EXPECT_EQ(col(0).selectedRow(), 1);

    // Column 2 with no folder to its left: empty, with a beep.
    menu = menuForEvent(m_chain, col(2), -1);
    EXPECT_TRUE(menu.entries.isEmpty());
    EXPECT_EQ(m_host.beeps, 1);
    // While the popover is shown or without a data folder: empty, silently.
    m_host.popoverShown = true;
    EXPECT_TRUE(menuForEvent(m_chain, col(0), -1).entries.isEmpty());
    m_host.popoverShown = false;
    m_host.folderExists = false;
    EXPECT_TRUE(menuForEvent(m_chain, col(0), -1).entries.isEmpty());
    EXPECT_EQ(m_host.beeps, 1);
}

TEST_F(EditorItemCommandsTest, KeysRunTheirCommands)
{
    setSwitch(settingAddAndEdit, true);
    setSwitch(settingDeleteUndo, true);
    open();
    select({3});
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        bool consumed;
        const char *file;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Step steps[] = {
        {Qt::Key_T, ctrl, true, "A,F[F1,G[G1,H[H1]],─],─,B,新規テキスト"},
        {Qt::Key_S, ctrl, true, "A,F[F1,G[G1,H[H1]],─],─,B,新規テキスト,─"},
        {Qt::Key_Backspace, ctrl, true, "A,F[F1,G[G1,H[H1]],─],─,B,新規テキスト"},
        {Qt::Key_Z, ctrl, true, "A,F[F1,G[G1,H[H1]],─],─,B,新規テキスト,─"},
        {Qt::Key_Down, Qt::NoModifier, false, "A,F[F1,G[G1,H[H1]],─],─,B,新規テキスト,─"},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(m_commands.keyDown(col(0), s.key, s.mods), s.consumed) << s.file;
        EXPECT_EQ(fileTree(), QString::fromUtf8(s.file));
    }
    // While the popover is shown every key is swallowed and does nothing.
    m_host.popoverShown = true;
    select({});
    col(0).selectRow(0);
    EXPECT_TRUE(m_commands.keyDown(col(0), Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_TRUE(m_commands.keyDown(col(0), Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B,新規テキスト,─"));
}

}  // namespace
