/*
 * Tests the editor's drag and drop across its three columns of menu rows: moves and copies between
 * columns, drops of text, links and files from other programs, and the data a dragged row offers.
 * The fixture writes a nested menu to file and opens it, so column 0 lists the top level and
 * columns 1 and 2 list the folders selected to their left. A drag is built with writeRows, checked
 * with validateDrop and then performed with acceptDrop. The tests compare the menu file, the
 * column selections and the recording host's footer messages afterwards. Table-driven tests call
 * SetUp again for each case, so each case starts from the same menu and host flags.
 */
#include "editor/editor_drag_drop.h"

#include "editor_fixture.h"
#include "library/export_file.h"
#include "library/pasteboard_import.h"
#include "support/temp_home.h"

#include <QStringEncoder>

#include <QUrl>
#include <utime.h>

namespace vorozo::test {
namespace {

// Directory of the import fixtures. The macro is pasted in front of the literal, so file names are
// appended straight after the trailing slash.
const QString kFixtures = QStringLiteral(VOROZO_FIXTURES "/import/");

// Fixture that holds the drag-and-drop object under test, bound to the fixture's column chain,
// plus helpers that compare what the columns show with what the menu file holds.
class EditorDragDropTest : public EditorFixture {
public:
    // Runs once by gtest and again at the top of each table case. Each assignment here therefore
    // undoes whatever the previous case changed.
    void SetUp() override
    {
        EditorFixture::SetUp();
        // The host starts as an idle editor: data folder present, no item editor or popup open,
        // default settings. NoDropWhileTheEditorIsBusy flips one of these per case.
        m_host.folderExists = true;
        m_host.popoverShown = false;
        m_host.popupOpen = false;
        m_host.settings = kDefaultSettingsWord;
        // Emptied so that lastFooter reports only the messages of the current case.
        m_host.footers.clear();
        // A, F[F1, G[G1, H[H1]], F2], K[K1], B
        writeMenu(kTestBundleId,
                  {textItem(QStringLiteral("A")),
                   folder(QStringLiteral("F"),
                          {textItem(QStringLiteral("F1")),
                           folder(QStringLiteral("G"), {textItem(QStringLiteral("G1")),
                                                        folder(QStringLiteral("H"), {textItem(QStringLiteral("H1"))})}),
                           textItem(QStringLiteral("F2"))}),
                   folder(QStringLiteral("K"), {textItem(QStringLiteral("K1"))}), textItem(QStringLiteral("B"))});
        // Loads the menu just written into the columns; it must follow writeMenu, or the columns
        // would show the previous case's file.
        open();
    }

    // The selected row of each of the three columns, left to right; the tables write -1 where a
    // column has no selection.
    ColumnPath selections() const
    {
        return {m_chain.column(0).selectedRow(), m_chain.column(1).selectedRow(), m_chain.column(2).selectedRow()};
    }

    // Each column lists what its owner's selected row holds now, and column
    // 0 what the file holds: a later edit is then written where it belongs.
    void expectColumnsAgree()
    {
        EXPECT_EQ(columnTree(0), fileTree());
        // Column i is checked against the record selected in column i-1: a folder-like owner must
        // have its items listed, and anything else must leave the column empty.
        for (int i = 1; i < EditorColumns::kColumnCount; ++i) {
            const std::optional<Record> owner = col(i - 1).objectAtIndex(col(i - 1).selectedRow());
            if (owner && isAllowSubmenuType(owner->type()))
                EXPECT_EQ(columnTree(i), treeOf(owner->items())) << "column " << i;
            else
                EXPECT_EQ(columnTree(i), QStringLiteral("<none>")) << "column " << i;
        }
    }

    // Root for the export files writeRows may create. It is not recreated by SetUp, so the cases
    // of one test share it.
    QTemporaryDir m_exports;
    // Declared after the fixture's members it uses, so it is bound to the chain the columns of
    // each opened menu live in.
    EditorDragDrop m_dragDrop{m_chain};
};

// Drags rows within the editor and checks the refusals as well as the resulting file and
// selections.
TEST_F(EditorDragDropTest, MovesInsideTheEditor)
{
    // One drag: source and destination are column indices, dragRow the row taken from source, and
    // row the target row in destination. The op says whether the drop goes above that row or onto
    // it.
    struct Case {
        const char *name;
        std::initializer_list<int> selected;  // rows selected before, left to right
        int source, dragRow, destination, row;
        DropOperation op;
        // Asks acceptDrop to copy instead of move, so the dragged row also stays in place.
        bool copy;
        // Expected from both validateDrop and acceptDrop.
        bool accepted;
        const char *file;  // the menu file afterwards (unchanged when refused)
        ColumnPath after;  // the selections afterwards
    };
    using enum DropOperation;
    // Tree notation used throughout: siblings separated by commas, a folder's items in brackets
    // after its title.
    const char *const unchanged = "A,F[F1,G[G1,H[H1]],F2],K[K1],B";
    // Worked examples. "a row one place down" drags A (row 0) above K (row 2), giving F,A,K,B; F
    // moves from row 1 to 0, and the selection follows it to {0,-1,-1}. "above the next row" and
    // "above itself" would change nothing, so they are refused. "the selected row onto a folder"
    // moves the selected B into K, which leaves column 0 with no selection. "from column 2 above
    // the selected folder" takes G1 out of G, and F shifts to row 2 while column 1 keeps G. A copy
    // inserted above the selection pushes it down by one.
    const Case cases[] = {
        {"a row one place down", {1}, 0, 0, 0, 2, Above, false, true, "F[F1,G[G1,H[H1]],F2],A,K[K1],B", {0, -1, -1}},
        {"above the next row is where it is", {}, 0, 0, 0, 1, Above, false, false, unchanged, {-1, -1, -1}},
        {"above itself", {}, 0, 0, 0, 0, Above, false, false, unchanged, {-1, -1, -1}},
        {"onto a row that is no folder", {}, 0, 0, 0, 3, On, false, false, unchanged, {-1, -1, -1}},
        {"onto the selected folder", {1}, 0, 0, 0, 1, On, false, true, "F[F1,G[G1,H[H1]],F2,A],K[K1],B", {0, -1, -1}},
        {"the selected folder one row up",
         {1, 1},
         0,
         1,
         0,
         0,
         Above,
         false,
         true,
         "F[F1,G[G1,H[H1]],F2],A,K[K1],B",
         {0, 1, -1}},
        {"down past the selected folder",
         {1, 1},
         0,
         0,
         0,
         3,
         Above,
         false,
         true,
         "F[F1,G[G1,H[H1]],F2],K[K1],A,B",
         {0, 1, -1}},
        {"the last row onto a folder above",
         {2},
         0,
         3,
         0,
         1,
         On,
         false,
         true,
         "A,F[F1,G[G1,H[H1]],F2,B],K[K1]",
         {2, -1, -1}},
        {"the selected row onto a folder",
         {3},
         0,
         3,
         0,
         2,
         On,
         false,
         true,
         "A,F[F1,G[G1,H[H1]],F2],K[K1,B]",
         {-1, -1, -1}},
        {"a folder into the column listing its items", {1}, 0, 1, 1, 0, Above, false, false, unchanged, {1, -1, -1}},
        {"a folder into the column listing a folder inside it",
         {1, 1},
         0,
         1,
         2,
         0,
         Above,
         false,
         false,
         unchanged,
         {1, 1, -1}},
        {"an item onto its own folder in column 0", {1}, 1, 0, 0, 1, On, false, false, unchanged, {1, -1, -1}},
        {"an item onto another folder in column 0",
         {1},
         1,
         0,
         0,
         2,
         On,
         false,
         true,
         "A,F[G[G1,H[H1]],F2],K[K1,F1],B",
         {1, -1, -1}},
        {"an item of column 0 into the folder column 1 lists",
         {1},
         0,
         0,
         1,
         1,
         Above,
         false,
         true,
         "F[F1,A,G[G1,H[H1]],F2],K[K1],B",
         {0, -1, -1}},
        {"into column 1 above its selected row",
         {1, 1},
         0,
         3,
         1,
         0,
         Above,
         false,
         true,
         "A,F[B,F1,G[G1,H[H1]],F2],K[K1]",
         {1, 2, -1}},
        {"from column 2 above the selected folder of column 0",
         {1, 1},
         2,
         0,
         0,
         0,
         Above,
         false,
         true,
         "G1,A,F[F1,G[H[H1]],F2],K[K1],B",
         {2, 1, -1}},
        {"from column 1 into column 2",
         {1, 1},
         1,
         0,
         2,
         2,
         Above,
         false,
         true,
         "A,F[G[G1,H[H1],F1],F2],K[K1],B",
         {1, 0, -1}},
        {"the folder column 2 lists into column 2", {1, 1}, 1, 1, 2, 0, Above, false, false, unchanged, {1, 1, -1}},
        {"column 2 with no folder selected to its left", {1}, 1, 0, 2, 0, Above, false, false, unchanged, {1, -1, -1}},
        {"a copy one place down", {1}, 0, 0, 0, 2, Above, true, true, "A,F[F1,G[G1,H[H1]],F2],A,K[K1],B", {1, -1, -1}},
        {"a copy above the selected folder",
         {1, 1},
         0,
         3,
         0,
         0,
         Above,
         true,
         true,
         "B,A,F[F1,G[G1,H[H1]],F2],K[K1],B",
         {2, 1, -1}},
        {"a copy from column 1 to the end of column 0",
         {1},
         1,
         0,
         0,
         4,
         Above,
         true,
         true,
         "A,F[F1,G[G1,H[H1]],F2],K[K1],B,F1",
         {1, -1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh menu, host and selections per case; the cases must not see each other's edits.
        SetUp();
        select(c.selected);
        // Kept so that a refused drop can be checked to leave every selection exactly as it was.
        const ColumnPath before = selections();
        // A null result means no drag starts, as with a row past the end, so nothing further could
        // be checked.
        std::unique_ptr<QMimeData> data = m_dragDrop.writeRows(col(c.source), c.dragRow, m_exports.path());
        ASSERT_TRUE(data);
        // The source column is passed for drags from inside the editor. Drops from other programs
        // pass nullptr instead.
        const bool accepted = m_dragDrop.validateDrop(col(c.destination), *data, &col(c.source), c.row, c.op);
        EXPECT_EQ(accepted, c.accepted);
        // A drop that was refused is refused again when it is performed.
        EXPECT_EQ(m_dragDrop.acceptDrop(col(c.destination), *data, &col(c.source), c.row, c.op, c.copy, false),
                  c.accepted);
        // A refused case expects the unchanged tree, so nothing may be written on refusal.
        EXPECT_EQ(fileTree(), QString::fromUtf8(c.file));
        EXPECT_EQ(selections(), c.accepted ? c.after : before);
        // After an accepted move or copy the right-hand columns must still list the selected
        // folders, not stale items.
        expectColumnsAgree();
    }
}

// After a move, the next edit in a column to the right lands in its folder.
TEST_F(EditorDragDropTest, AnEditAfterAMoveIsWrittenIntoTheRightFolder)
{
    // F in column 0 and G in column 1, so column 2 lists G's items.
    select({1, 1});
    auto data = m_dragDrop.writeRows(col(0), 3, m_exports.path());
    // B goes above F1, giving F[B,F1,G,F2]. G shifts from row 1 to 2 in column 1, and its
    // selection must move with it.
    ASSERT_TRUE(m_dragDrop.acceptDrop(col(1), *data, &col(0), 0, DropOperation::Above, false, false));
    // Removing row 0 of column 2 must delete G1 from inside G, as the expected tree shows, and not
    // a row of whatever sits at G's old index.
    col(2).removeObjectAtIndex(0);
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[B,F1,G[H[H1]],F2],K[K1]"));
}

// Every drop, from inside the editor or from outside, is refused while one of the host's busy or
// missing-folder states holds.
TEST_F(EditorDragDropTest, NoDropWhileTheEditorIsBusy)
{
    struct Case {
        const char *name;
        // Pointer to member, so one loop can set any of the host's flags.
        bool RecordingHost::*flag;
        bool value;
    };
    const Case cases[] = {
        {"the data folder is gone", &RecordingHost::folderExists, false},
        {"the item editor is open", &RecordingHost::popoverShown, true},
        {"the popup menu is open", &RecordingHost::popupOpen, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_host.*c.flag = c.value;
        auto row = m_dragDrop.writeRows(col(0), 0, m_exports.path());
        // Dragging A above K is accepted in the move table when the editor is idle. Here the host
        // state alone refuses it.
        EXPECT_FALSE(m_dragDrop.validateDrop(col(0), *row, &col(0), 2, DropOperation::Above));
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        // A text drop from outside, with no source column, is refused too, even with copying
        // asked.
        EXPECT_FALSE(m_dragDrop.acceptDrop(col(0), text, nullptr, 0, DropOperation::Above, true, false));
        EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],F2],K[K1],B"));
    }
}

// Mime data carrying only plain text, as a drop from another program would.
std::unique_ptr<QMimeData> textData(const QString &text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// Mime data for dragging a file from disk, as built by the library's mimeDataForFile.
std::unique_ptr<QMimeData> fileData(const QString &path)
{
    return mimeDataForFile(path);
}

// Imitates a browser's link drag: the Mozilla URL format with "url newline title" in UTF-16LE, a
// Netscape URL with an ASCII title, a URL list and plain text.
std::unique_ptr<QMimeData> browserLink()
{
    auto data = std::make_unique<QMimeData>();
    // Only this format's title has the non-ASCII word, and the expected items read "Example ページ".
    // This shows the title is taken from this format rather than the Netscape one.
    data->setData(kMimeMozUrl,
                  QStringEncoder(QStringConverter::Utf16LE)(QStringLiteral("https://example.com/a\nExample ページ")));
    data->setData(QStringLiteral("_NETSCAPE_URL"), "https://example.com/a\nExample");
    data->setUrls({QUrl(QStringLiteral("https://example.com/a"))});
    data->setText(QStringLiteral("https://example.com/a"));
    return data;
}

TEST_F(EditorDragDropTest, DropsFromOtherPrograms)
{
    const QString oldMenu = kFixtures + QStringLiteral("old_menu.vorozox");
    const QString exportFile = kFixtures + QStringLiteral("export_text.plist");
    const QString notExport = kFixtures + QStringLiteral("not_export.plist");
    // An ordinary file that is neither a menu nor a property list; dropping it adds an item titled
    // with its file name.
    const QString plainFile = writeFile(m_dir.filePath(QStringLiteral("notes.txt")), "x");
    // Read from the fixture, so the expected tree follows whatever title the export file holds.
    const QString exportedTitle = plist::readFile(exportFile).value.toMap().value(kKeyTitle).toString();
    struct Case {
        const char *name;
        std::function<std::unique_ptr<QMimeData>()> data;
        std::initializer_list<int> selected;
        int column, row;
        DropOperation op;
        bool shift;
        // Bits cleared from the default settings word before the case runs.
        std::uint64_t off;  // switches turned off
        bool accepted;
        // Compared with lastFooter after validateDrop, so it is the message the check itself
        // leaves.
        QString footer;  // the last footer text; empty: none
        QString file;    // the menu file afterwards
    };
    using enum DropOperation;
    const QString tip = kFooterDropTip;
    const QString unchanged = QStringLiteral("A,F[F1,G[G1,H[H1]],F2],K[K1],B");
    // Mixed CRLF and LF endings with a trailing newline. With Shift it becomes three items one,
    // two, three; without Shift it is one item, shown as "one\ntwo\nthree\n" with the CR dropped.
    const auto lines = [] { return textData(QStringLiteral("one\r\ntwo\nthree\n")); };
    // "column 1 listing nothing" selects A, which is no folder, so column 1 has no folder to
    // receive the drop. With outside drops off, text and export files are both refused. With paths
    // off, the old menu file is refused while text and a browser link are still taken.
    const Case cases[] = {
        {"three lines with Shift",
         lines,
         {},
         0,
         2,
         Above,
         true,
         0,
         true,
         tip,
         QStringLiteral("A,F[F1,G[G1,H[H1]],F2],one,two,three,K[K1],B")},
        {"three lines with Shift onto a folder",
         lines,
         {},
         0,
         2,
         On,
         true,
         0,
         true,
         tip,
         QStringLiteral("A,F[F1,G[G1,H[H1]],F2],K[K1,one,two,three],B")},
        {"three lines without Shift",
         lines,
         {},
         0,
         4,
         Above,
         false,
         0,
         true,
         tip,
         QStringLiteral("A,F[F1,G[G1,H[H1]],F2],K[K1],B,one\ntwo\nthree\n")},
        {"into the folder column 1 lists",
         [] { return textData(QStringLiteral("hi")); },
         {1},
         1,
         1,
         Above,
         false,
         0,
         true,
         tip,
         QStringLiteral("A,F[F1,hi,G[G1,H[H1]],F2],K[K1],B")},
        {"column 1 listing nothing",
         [] { return textData(QStringLiteral("hi")); },
         {0},
         1,
         0,
         Above,
         false,
         0,
         false,
         {},
         unchanged},
        {"a link from a browser, with its title",
         browserLink,
         {},
         0,
         0,
         Above,
         false,
         0,
         true,
         {},
         QStringLiteral("Example ページ,A,F[F1,G[G1,H[H1]],F2],K[K1],B")},
        {"a file",
         [&] { return fileData(plainFile); },
         {},
         0,
         4,
         Above,
         false,
         0,
         true,
         {},
         QStringLiteral("A,F[F1,G[G1,H[H1]],F2],K[K1],B,notes.txt")},
        {"an old menu file",
         [&] { return fileData(oldMenu); },
         {},
         0,
         2,
         On,
         false,
         0,
         true,
         {},
         QStringLiteral("A,F[F1,G[G1,H[H1]],F2],K[K1,挨拶,─,Arrows[\t←\t→\n↑\t↓\n↔\t], HTML [↔️ "
                        "Bold,─,<br>]],B")},
        {"an export file",
         [&] { return fileData(exportFile); },
         {},
         0,
         0,
         Above,
         false,
         0,
         true,
         {},
         exportedTitle + QStringLiteral(",A,F[F1,G[G1,H[H1]],F2],K[K1],B")},
        {"a property list that is no export file",
         [&] { return fileData(notExport); },
         {},
         0,
         0,
         Above,
         false,
         0,
         false,
         kMessageUnsupportedPlist,
         unchanged},
        {"an export file with property lists off",
         [&] { return fileData(exportFile); },
         {},
         0,
         0,
         Above,
         false,
         settingPlistDragDrop,
         false,
         {},
         unchanged},
        {"an export file with outside drops off",
         [&] { return fileData(exportFile); },
         {},
         0,
         0,
         Above,
         false,
         settingDDAcceptText,
         false,
         {},
         unchanged},
        {"text with outside drops off", lines, {}, 0, 0, Above, true, settingDDAcceptText, false, {}, unchanged},
        {"an old menu file with paths off",
         [&] { return fileData(oldMenu); },
         {},
         0,
         0,
         Above,
         false,
         settingDDAcceptPath,
         false,
         {},
         unchanged},
        {"text with paths off",
         [] { return textData(QStringLiteral("hi")); },
         {},
         0,
         0,
         Above,
         false,
         settingDDAcceptPath,
         true,
         tip,
         QStringLiteral("hi,A,F[F1,G[G1,H[H1]],F2],K[K1],B")},
        {"a link with paths off",
         browserLink,
         {},
         0,
         4,
         Above,
         false,
         settingDDAcceptPath,
         true,
         {},
         QStringLiteral("A,F[F1,G[G1,H[H1]],F2],K[K1],B,Example ページ")},
        {"onto a row that is no folder", lines, {}, 0, 0, On, true, 0, false, {}, unchanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Turns off only the case's switches and keeps every other default.
        m_host.settings = kDefaultSettingsWord & ~c.off;
        select(c.selected);
        const std::unique_ptr<QMimeData> data = c.data();
        // nullptr marks the drop as coming from another program; validating first lets the footer
        // check see the check's own message.
        EXPECT_EQ(m_dragDrop.validateDrop(col(c.column), *data, nullptr, c.row, c.op), c.accepted);
        EXPECT_EQ(m_host.lastFooter(), c.footer);
        // Copy is always asked for outside drops, and Shift decides whether text is split into
        // lines.
        EXPECT_EQ(m_dragDrop.acceptDrop(col(c.column), *data, nullptr, c.row, c.op, true, c.shift), c.accepted);
        EXPECT_EQ(fileTree(), c.file) << fileTree().toStdString();
        expectColumnsAgree();
        // Cleared so the next case's footer check does not see this one's message, since SetUp
        // runs only at the top of the loop.
        m_host.footers.clear();
    }
}

// The check of a dropped file is remembered during a drag, but not past a
// change of the file.
TEST_F(EditorDragDropTest, AFileChangedDuringTheDragIsCheckedAgain)
{
    const QString path = m_dir.filePath(QStringLiteral("item.plist"));
    // A plain item without the export mark is a property list the editor does not import.
    ASSERT_TRUE(plist::writeFile(path, textItem(QStringLiteral("plain")).toVariant()));
    const auto data = fileData(path);
    // Refused with the unsupported-plist message; this result may be remembered for the same mime
    // data during the drag.
    EXPECT_FALSE(m_dragDrop.validateDrop(col(0), *data, nullptr, 0, DropOperation::Above));
    EXPECT_EQ(m_host.lastFooter(), kMessageUnsupportedPlist);
    Record exported = textItem(QStringLiteral("exported"));
    exported.set(kKeyExport, kExportMark);
    // The same path now holds an item carrying the export mark, while the drop still uses the
    // earlier mime data object.
    ASSERT_TRUE(plist::writeFile(path, exported.toVariant()));
    // Accepted, so the remembered refusal was not reused once the file had changed.
    EXPECT_TRUE(m_dragDrop.validateDrop(col(0), *data, nullptr, 0, DropOperation::Above));
    ASSERT_TRUE(m_dragDrop.acceptDrop(col(0), *data, nullptr, 0, DropOperation::Above, true, false));
    // The imported row equals a plain text item, so the export mark is not kept on import.
    EXPECT_EQ(col(0).objectAtIndex(0), textItem(QStringLiteral("exported")));
}

TEST_F(EditorDragDropTest, TextDroppedIntoTheSelectedFolderShowsInTheNextColumn)
{
    // F and G selected, so column 1 lists F's items.
    select({1, 1});
    const auto data = textData(QStringLiteral("x1\nx2"));
    // Dropping onto F (row 1) with Shift appends x1 and x2 to F, and the existing selections stay
    // as they are.
    ASSERT_TRUE(m_dragDrop.acceptDrop(col(0), *data, nullptr, 1, DropOperation::On, true, true));
    EXPECT_EQ(selections(), (ColumnPath{1, 1, -1}));
    EXPECT_EQ(columnTree(1), QStringLiteral("F1,G[G1,H[H1]],F2,x1,x2"));
    // Above the selected folder: the selection follows it.
    ASSERT_TRUE(m_dragDrop.acceptDrop(col(0), *data, nullptr, 0, DropOperation::Above, true, true));
    // Two items inserted above F move it from row 1 to 3; column 1 keeps G at row 1.
    EXPECT_EQ(selections(), (ColumnPath{3, 1, -1}));
    expectColumnsAgree();

    // A drop that gives nothing is taken, and the footer says why.
    const QString before = fileTree();
    // One character without Shift: the drop reports success but adds no row.
    EXPECT_TRUE(
        m_dragDrop.acceptDrop(col(0), *textData(QStringLiteral("x")), nullptr, 0, DropOperation::Above, true, false));
    EXPECT_EQ(fileTree(), before);
    EXPECT_EQ(m_host.lastFooter(), QStringLiteral("a text of one character is not added"));
}

TEST_F(EditorDragDropTest, DraggedRowsCarryTextAndAnExportFileOnDemand)
{
    // Five kinds of row: text with a title only, text with a body, a shell item, a URL item and a
    // folder.
    writeMenu(kTestBundleId, {text(QStringLiteral("title only")), text(QStringLiteral("a/b"), QStringLiteral("body")),
                              typed(kTypeShell, QStringLiteral("sh"), QStringLiteral("date")),
                              typed(kTypeUrl, QStringLiteral("web"), QStringLiteral("https://example.com/")),
                              folder(QStringLiteral("dir"), {text(QStringLiteral("in"))})});
    open();
    struct Case {
        int row;
        QString text;  // empty: no text offered
    };
    // Plain text is the body when there is one, else the title; the URL item and the folder offer
    // none.
    const Case cases[] = {{0, QStringLiteral("title only")},
                          {1, QStringLiteral("body")},
                          {2, QStringLiteral("date")},
                          {3, QString()},
                          {4, QString()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // A fresh root per case, so the emptiness check below sees only this drag's files.
        QTemporaryDir root;
        auto data = m_dragDrop.writeRows(col(0), c.row, root.path());
        ASSERT_TRUE(data);
        // The column records which row the drag started from.
        EXPECT_EQ(col(0).getDragRow(), c.row);
        EXPECT_EQ(data->hasFormat(kMimePlainText), !c.text.isEmpty());
        if (!c.text.isEmpty()) {
            EXPECT_EQ(data->text(), c.text);
        }
        // The row itself travels as a property list in the editor's own format and reads back
        // equal.
        EXPECT_EQ(Record::fromVariant(plist::read(data->data(kMimeEditorRow)).value), col(0).objectAtIndex(c.row));
        // Nothing is written until a destination asks for the file.
        EXPECT_TRUE(data->formats().contains(kMimeUriList));
        EXPECT_TRUE(QDir(root.path()).isEmpty());
        // Asking for the URLs is what writes the export file, which was absent just above.
        const QList<QUrl> urls = data->urls();
        ASSERT_EQ(urls.size(), 1);
        const QString path = urls.first().toLocalFile();
        // One file, named by exportFileName from the record, inside the root given to writeRows.
        EXPECT_EQ(QFileInfo(path).fileName(), exportFileName(*col(0).objectAtIndex(c.row)));
        EXPECT_TRUE(path.startsWith(root.path() + u'/'));
        QVariantMap exported = plist::readFile(path).value.toMap();
        // The export adds a mark and a timestamp; with both taken out, the rest must equal the
        // row.
        EXPECT_EQ(exported.take(kKeyExport), kExportMark);
        EXPECT_TRUE(exported.take(kKeyExportGMT).isValid());
        EXPECT_EQ(Record(exported), col(0).objectAtIndex(c.row));
        EXPECT_EQ(m_host.lastFooter(), QStringLiteral("書き出しました %1").arg(path));
        // Asked again, the same file; a second drag of the row writes anew.
        EXPECT_EQ(data->urls(), urls);
        auto again = m_dragDrop.writeRows(col(0), c.row, root.path());
        // A new drag of the same row gives a different path, and that file exists as well.
        EXPECT_NE(again->urls(), urls);
        EXPECT_TRUE(QFileInfo::exists(again->urls().value(0).toLocalFile()));
    }

    // Folders of drags a day old are removed when the next export is written.
    {
        QTemporaryDir root;
        const QString old = root.filePath(QStringLiteral("drag-old"));
        const QString recent = root.filePath(QStringLiteral("drag-recent"));
        for (const QString &folder : {old, recent}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            writeFile(folder + QStringLiteral("/x.plist"), "x");
        }
        // The old folder's access and modification times are set two days back, past the one-day
        // limit.
        const time_t twoDaysAgo = QDateTime::currentDateTime().addDays(-2).toSecsSinceEpoch();
        const utimbuf times{twoDaysAgo, twoDaysAgo};
        ASSERT_EQ(utime(QFile::encodeName(old).constData(), &times), 0);
        auto data = m_dragDrop.writeRows(col(0), 0, root.path());
        // Asking for the URLs writes the export, and that is when the day-old folder is removed.
        ASSERT_EQ(data->urls().size(), 1);
        EXPECT_FALSE(QFileInfo::exists(old));
        // A folder younger than a day keeps its files.
        EXPECT_TRUE(QFileInfo::exists(recent + QStringLiteral("/x.plist")));
    }

    // With the switch off only the row and its text are offered.
    setSwitch(settingPlistDragDrop, false);
    QTemporaryDir root;
    auto data = m_dragDrop.writeRows(col(0), 1, root.path());
    // No URL list format is offered at all, and so no file is written to root.
    EXPECT_FALSE(data->formats().contains(kMimeUriList));
    EXPECT_TRUE(data->urls().isEmpty());
    EXPECT_TRUE(QDir(root.path()).isEmpty());

    // A drag from below the last row starts nothing.
    EXPECT_FALSE(m_dragDrop.writeRows(col(0), 5, root.path()));
    // The drag row is recorded even though no drag starts.
    EXPECT_EQ(col(0).getDragRow(), 5);
}

}  // namespace
}  // namespace vorozo::test
