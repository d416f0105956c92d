// The editor's views on the offscreen platform: keys, clicks and the
// context menu reach the column commands; nothing moves while the popover
// is shown; rows have their heights, icons and separator lines.
#include "editor_fixture.h"

#include "editor/editor_column_model.h"
#include "editor/editor_view.h"
#include "editor/ob_table_view.h"
#include "editor/separator_cell.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>

using namespace vorozo;
using namespace vorozo::test;

namespace {

// Adds a real EditorView over the fixture's columns and commands, shown 900×400 so rows have
// on-screen rectangles to aim at. Events go through sendEvent, which delivers them synchronously,
// so each effect can be checked right after the call.
class OBTableViewTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_view.resize(900, 400);
        m_view.show();
        open();
        // Runs pending layout so rows have rectangles before the first click or visualRect lookup.
        QApplication::processEvents();
    }
    OBTableView *table(int index) const { return m_view.tableView(index); }
    QPoint rowCenter(int index, int row) const
    {
        // The centre of the row's text cell; clicks and context menus aim here.
        return table(index)->visualRect(table(index)->model()->index(row, EditorColumnModel::TextColumn)).center();
    }
    void key(int index, int keyCode, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Sends only a press, with no release, which is all the key tests need.
        QKeyEvent press(QEvent::KeyPress, keyCode, mods);
        QApplication::sendEvent(table(index), &press);
    }
    void mouse(int index, int row, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
    {
        // Row -1: below the rows.
        const QPoint pos = row >= 0 ? rowCenter(index, row) : QPoint(20, table(index)->viewport()->height() - 5);
        // The press and double click carry the button as held, while the release carries no held
        // button, matching the state after a real release.
        QMouseEvent event(type, pos, table(index)->viewport()->mapToGlobal(pos), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        // Mouse events go to the viewport, where a Qt item view receives them.
        QApplication::sendEvent(table(index)->viewport(), &event);
    }
    void click(int index, int row)
    {
        mouse(index, row, QEvent::MouseButtonPress);
        mouse(index, row, QEvent::MouseButtonRelease);
    }
    QMenu *contextMenu(int index, int row)
    {
        const QPoint pos = rowCenter(index, row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table(index)->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(table(index)->viewport(), &event);
        // Looks up the menu by object name among the table's children; nullptr means no menu was
        // created.
        return table(index)->findChild<QMenu *>(kContextMenuTitle);
    }
    QList<int> selectedRows(int index) const
    {
        QList<int> rows;
        // Reads the view's own selection model, so tests can check it agrees with the column's
        // selectedRow.
        for (const QModelIndex &i : table(index)->selectionModel()->selectedRows())
            rows << i.row();
        return rows;
    }

    // Base class members are constructed first, so m_chain and m_commands exist when the view
    // takes them.
    EditorView m_view{m_chain, m_commands};
};

TEST_F(OBTableViewTest, ClicksAndArrowsSelectThroughTheColumn)
{
    // Row 1 is folder F, so column 1 fills with F1, G and the separator: 3 rows.
    click(0, 1);
    EXPECT_EQ(col(0).selectedRow(), 1);
    EXPECT_EQ(selectedRows(0), QList<int>{1});
    EXPECT_EQ(table(1)->model()->rowCount(), 3);

    // Selecting G gives column 2 its two rows, G1 and H. Moving up to the text F1 leaves column 2
    // with 0 rows.
    click(1, 1);
    EXPECT_EQ(table(2)->model()->rowCount(), 2);
    key(1, Qt::Key_Up);
    EXPECT_EQ(col(1).selectedRow(), 0);
    EXPECT_EQ(selectedRows(1), QList<int>{0});
    EXPECT_EQ(table(2)->model()->rowCount(), 0);

    // While the popover is shown, clicks, double clicks, keys and the menu do nothing.
    m_host.popoverShown = true;
    click(0, 3);
    key(0, Qt::Key_Down);
    mouse(0, 3, QEvent::MouseButtonDblClick);
    // With the popover shown, the context menu is never created.
    EXPECT_EQ(contextMenu(0, 3), nullptr);
    EXPECT_EQ(col(0).selectedRow(), 1);
    EXPECT_EQ(selectedRows(0), QList<int>{1});
    EXPECT_EQ(table(1)->model()->rowCount(), 3);
    EXPECT_TRUE(m_host.popovers.isEmpty());

    m_host.popoverShown = false;
    // Once the flag is cleared, a double click on B (column 0, row 3) opens the popover for
    // exactly that cell.
    mouse(0, 3, QEvent::MouseButtonDblClick);
    EXPECT_EQ(m_host.popovers, (QList<QPair<int, int>>{{0, 3}}));
}

TEST_F(OBTableViewTest, KeysRunCommandsOnTheSelectedRow)
{
    click(0, 0);
    // Ctrl+D on A inserts its copy: A,A,… and the table grows to 5 rows.
    key(0, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(fileTree(), QStringLiteral("A,A,F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_EQ(table(0)->model()->rowCount(), 5);
    // Backspace on a folder asks; on a text it deletes.
    click(0, 2);
    key(0, Qt::Key_Backspace);
    EXPECT_TRUE(std::exchange(m_host.pendingConfirmation, nullptr));
    click(0, 0);
    key(0, Qt::Key_Delete);
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B"));
    EXPECT_EQ(table(0)->model()->rowCount(), 4);
    EXPECT_TRUE(selectedRows(0).isEmpty());
    // Ctrl+Z brings the deleted A back, and the table returns to 5 rows.
    key(0, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(table(0)->model()->rowCount(), 5);
    EXPECT_EQ(fileTree(), QStringLiteral("A,A,F[F1,G[G1,H[H1]],─],─,B"));
}

TEST_F(OBTableViewTest, TheRightButtonsPressSelectsNothing)
{
    click(0, 1);  // the folder: its items show to the right
    ASSERT_EQ(col(0).selectedRow(), 1);
    // Tries both a row (B) and the empty area below the rows. Neither right press may move the
    // selection away from F or empty column 1.
    for (int row : {3, -1}) {
        SCOPED_TRACE(row);
        mouse(0, row, QEvent::MouseButtonPress, Qt::RightButton);
        mouse(0, row, QEvent::MouseButtonRelease, Qt::RightButton);
        EXPECT_EQ(col(0).selectedRow(), 1);
        EXPECT_EQ(columnTree(1), QStringLiteral("F1,G[G1,H[H1]],─"));
    }
}

TEST_F(OBTableViewTest, ContextMenuRunsItsEntries)
{
    // Clipboard text makes Paste enabled in the menu.
    m_clipboard.setText(QStringLiteral("clip text"));
    QMenu *menu = contextMenu(0, 3);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(col(0).selectedRow(), 3);  // the clicked row is selected first
    QStringList texts;
    QAction *duplicate = nullptr;
    for (QAction *a : menu->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : "(off)"));
        if (a->text() == QStringLiteral("複製"))
            duplicate = a;
    }
    // Three separators split the new-item, template, row-command and target groups.
    EXPECT_EQ(texts.join(QLatin1Char('|')).count(QLatin1Char('-')), 3);
    EXPECT_TRUE(
        texts.join(QLatin1Char('|')).endsWith(QStringLiteral("複製|コピー|カット|ペースト|-|指定先に複製(off)")))
        << texts.join(QLatin1Char('|')).toStdString();  // no targets: the selector is empty here
    EXPECT_EQ(menu->actions().first()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    ASSERT_NE(duplicate, nullptr);
    // Duplicating B, the selected row 3, puts the copy directly below it.
    duplicate->trigger();
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B,B"));
    menu->close();

    // The shortcuts it shows work while it is open.
    menu = contextMenu(0, 3);
    ASSERT_NE(menu, nullptr);
    QKeyEvent newText(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier);
    // Ctrl+T in the open menu inserts a text below the selected row 3 and closes the menu.
    QApplication::sendEvent(menu, &newText);
    EXPECT_EQ(fileTree(), QStringLiteral("A,F[F1,G[G1,H[H1]],─],─,B,テキスト,B"));
    EXPECT_FALSE(menu->isVisible());

    // In column 1 with a text selected to the left: no menu, a beep.
    click(0, 0);
    // Waits up to 2000 ms for the previous menu to go away, so the next lookup cannot find the old
    // one.
    EXPECT_TRUE(waitUntil([&] { return !table(0)->findChild<QMenu *>(kContextMenuTitle); }, 2000));
    // With text A selected, column 1 has no folder to its left, so no menu is built and there is
    // one beep.
    EXPECT_EQ(contextMenu(1, 0), nullptr);
    EXPECT_EQ(m_host.beeps, 1);
}

TEST_F(OBTableViewTest, RowsHaveTheirHeightsIconsAndLines)
{
    writeMenu(kTestBundleId, {textItem(QStringLiteral("one")), separator(), textItem(QStringLiteral("two\nlines")),
                              Record(QVariantMap{{kKeyType, qlonglong(kTypeFolder)},
                                                 {kKeyTitle, QStringLiteral("empty")},
                                                 {kKeyMenuItems, QVariantList()}}),
                              folder(QStringLiteral("full"), {textItem(QStringLiteral("x"))})});
    open();
    QApplication::processEvents();
    OBTableView *t = table(0);
    // With FixedMeasurer: a text row is 18 high, a separator 12, and the two-line text 34.
    EXPECT_EQ(t->rowHeight(0), 18);
    EXPECT_EQ(t->rowHeight(1), 12);
    EXPECT_EQ(t->rowHeight(2), 34);
    EXPECT_FALSE(t->showGrid());
    EXPECT_TRUE(t->horizontalHeader()->isHidden());

    const auto cell = [&](int row, int column, int role) { return t->model()->index(row, column).data(role); };
    EXPECT_TRUE(cell(0, EditorColumnModel::SubColumn, Qt::DecorationRole).isNull());
    const auto image = [](const QVariant &icon) { return icon.value<QIcon>().pixmap(16).toImage(); };
    // The folder with an empty MenuItems array shows the warning icon; the folder with items shows
    // the right arrow.
    EXPECT_EQ(image(cell(3, EditorColumnModel::SubColumn, Qt::DecorationRole)),
              QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16).toImage());
    EXPECT_EQ(image(cell(4, EditorColumnModel::SubColumn, Qt::DecorationRole)),
              QApplication::style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16).toImage());
    EXPECT_FALSE(cell(0, EditorColumnModel::IconColumn, Qt::DecorationRole).value<QIcon>().isNull());

    // The separator's line lies mid-row; selected, it is thicker.
    EXPECT_EQ(SeparatorCell::separatorLineRect(QRectF(0, 100, 50, 12), false), QRectF(0, 105.5, 50, 1.0));
    EXPECT_EQ(SeparatorCell::separatorLineRect(QRectF(0, 100, 50, 12), true), QRectF(0, 105.5, 50, 1.618));
    const QImage shot = t->viewport()->grab().toImage();
    const QRect row = t->visualRect(t->model()->index(1, EditorColumnModel::TextColumn));
    // The colour one pixel below the row's top is taken as the background. Rows 4 to 7 are then
    // scanned for a pixel that differs from it and has a red level between 0.6 and 0.9.
    const QColor gap = shot.pixelColor(row.center().x(), row.y() + 1);
    bool grey = false;
    for (int dy = 4; dy <= 7; ++dy) {
        const QColor c = shot.pixelColor(row.center().x(), row.y() + dy);
        grey = grey || (c != gap && c.redF() >= 0.6 && c.redF() <= 0.9);
    }
    EXPECT_TRUE(grey);
}

TEST_F(OBTableViewTest, InPlaceTitleEditIsSaved)
{
    writeMenu(kTestBundleId,
              {textItem(QStringLiteral("old")), *makeRecord(kTypeScript, QStringLiteral("<?php echo $t;"))});
    open();
    OBTableView *t = table(0);
    // A script row's title may not be edited in place: no line edit opens, and a footer explains
    // why.
    t->edit(t->model()->index(1, EditorColumnModel::TextColumn));
    EXPECT_EQ(t->findChild<QLineEdit *>(), nullptr);
    EXPECT_EQ(m_host.lastFooter(), kFooterNoRenameScriptTitle);

    click(0, 0);
    // F2 on the selected text opens the line edit with its current title.
    key(0, Qt::Key_F2);
    QLineEdit *editor = t->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("old"));
    editor->setText(QStringLiteral("new"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // Waits until the editor is removed or hidden, which marks the commit as finished.
    EXPECT_TRUE(
        waitUntil([&] { return !t->findChild<QLineEdit *>() || !t->findChild<QLineEdit *>()->isVisible(); }, 2000));
    EXPECT_EQ(fileTree(), QStringLiteral("new,<?php echo $t;"));
}

TEST_F(OBTableViewTest, AnOpenTitleEditIsStoredWhenVorozoQuits)
{
    writeMenu(kTestBundleId, {textItem(QStringLiteral("old"))});
    open();
    OBTableView *t = table(0);
    // With no editor open, commitOpenEdit leaves the file as it was.
    t->commitOpenEdit();  // none open: nothing happens
    EXPECT_EQ(fileTree(), QStringLiteral("old"));

    click(0, 0);
    key(0, Qt::Key_F2);
    QLineEdit *editor = t->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("typed, never confirmed"));
    // Stores text that Return never confirmed and closes the editor.
    t->commitOpenEdit();
    EXPECT_EQ(fileTree(), QStringLiteral("typed, never confirmed"));
    EXPECT_FALSE(editor->isVisible());
}

}  // namespace
