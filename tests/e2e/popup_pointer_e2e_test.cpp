// The popup under a real pointer: moving onto an entry highlights it, onto a
// folder opens its submenu, as in any menu of the desktop.
#include "core/setting_tables.h"
#include "library/record.h"
#include "popup/ob_menu_view.h"
#include "popup/popup_assembly.h"
#include "popup/popup_menu.h"
#include "support/x_session.h"

#include <QFontMetrics>
#include <QMenu>
#include <QScreen>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

// Each text entry's data is its title with " data" appended, so no entry's title and data are the
// same.
Record textRecord(const QString &title)
{
    return *makeRecord(kTypeText, title, title + QStringLiteral(" data"));
}

// Returns null when the action carries no widget, or its widget is not an OBMenuView, as for a
// folder's submenu action.
OBMenuView *viewOf(QAction *action)
{
    auto *widgetAction = qobject_cast<QWidgetAction *>(action);
    return widgetAction ? qobject_cast<OBMenuView *>(widgetAction->defaultWidget()) : nullptr;
}

// Each test gets a fresh menu of five entries: two texts, a folder holding one text, another text,
// and a tab-separated title that the view lays out as a grid of cells. The menu is built and shown
// before the test body runs, and every choice made is recorded in `chosen`.
class PopupPointerE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XSession::shared())
            GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
        Record root = makeRootRecord(QStringLiteral("Menu"), QStringLiteral("common"));
        root.setItems({textRecord(QStringLiteral("First")), textRecord(QStringLiteral("Second")),
                       makeFolderRecord(QStringLiteral("Folder"), {textRecord(QStringLiteral("Inner"))}),
                       textRecord(QStringLiteral("Last")),
                       *makeRecord(kTypeText, QStringLiteral("α\tβ\tγ"), QString())});
        // The switches word goes into both the build environment and the menu options below, so
        // the entries and the menu are laid out with the same defaults.
        PopupBuildEnv env;
        env.switches = kDefaultSettingsWord;
        int depth = 0;
        // `depth` is passed by pointer and starts at zero. The result is dereferenced unchecked,
        // so building this root must succeed.
        const PopupLevel level = *appendMenuFileEntries(root, std::nullopt, 1, &depth, env);
        // The callback is the only thing that fills `chosen`. A test waits on `chosen` to know
        // that a click reached the menu's choice handling and did not just close the menu.
        menu.reset(buildPopupQMenu(level, PopupMenuOptions::plain(kDefaultSettingsWord, menuFont()),
                                   [this](QAction *action) { chosen.append(choiceOf(action)); }));
        // Away from the pointer, so that nothing is hovered at first.
        XSession::shared()->xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("500")});
        // The menu opens at 100,100, well away from the pointer parked at 600,500.
        menu->popup(QPoint(100, 100));
        ASSERT_TRUE(XSession::waitFor([&] { return menu->isVisible(); }, 5000));
        XSession::waitFor([] { return false; }, 300);  // mapped and placed
    }
    void TearDown() override
    {
        if (menu)
            menu->hide();
    }
    // Moves the real pointer to the middle of the entry's row.
    void pointAt(QAction *action)
    {
        // The row's geometry is in menu coordinates. It is mapped to the screen because xdotool
        // moves the pointer in root-window coordinates.
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
        XSession::shared()->xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    }
    // Finds an action by its text, taking the first match. It returns null when nothing matches,
    // so callers assert on the result before using it.
    QAction *entry(const QString &title)
    {
        for (QAction *action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // The fixture owns the menu. Resetting it in a test destroys the previous menu, and TearDown
    // only hides whichever menu is current.
    std::unique_ptr<QMenu> menu;
    QList<PopupChoice> chosen;
};

TEST_F(PopupPointerE2E, HoverHighlightsTheEntryAndOpensAFolder)
{
    QAction *second = entry(QStringLiteral("Second"));
    ASSERT_TRUE(second);
    pointAt(second);
    // Hovering must make the entry Qt's active action, and the view must report itself
    // highlighted. The check then reads the painted pixels.
    EXPECT_TRUE(XSession::waitFor([&] { return menu->activeAction() == second; }, 3000));
    OBMenuView *view = viewOf(second);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isHighlighted());
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    // Sampling the pixel at x=4 on the middle row checks that the highlight is really painted in
    // the palette's active Highlight colour, not just flagged.
    EXPECT_TRUE(
        XSession::waitFor([&] { return view->grab().toImage().pixelColor(4, view->height() / 2) == highlight; }, 2000));

    QAction *folder = entry(QStringLiteral("Folder"));
    ASSERT_TRUE(folder && folder->menu());
    pointAt(folder);
    EXPECT_TRUE(XSession::waitFor([&] { return folder->menu()->isVisible(); }, 3000)) << "the submenu did not open";
    // Moving onto the folder must take the highlight off "Second".
    EXPECT_FALSE(view->isHighlighted());

    // Inside the submenu, too.
    QMenu *sub = folder->menu();
    // value(0) gives null on an empty submenu, and the assert below catches that.
    QAction *inner = sub->actions().value(0);
    ASSERT_TRUE(inner);
    const QPoint at = sub->mapToGlobal(sub->actionGeometry(inner).center());
    XSession::shared()->xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    EXPECT_TRUE(XSession::waitFor([&] { return sub->activeAction() == inner; }, 3000));
}

TEST_F(PopupPointerE2E, AClickOnAGridCellChoosesThatCell)
{
    QAction *grid = nullptr;
    // Only the tab-separated entry has a non-empty cell array. The loop keeps the last match and
    // does not stop early.
    for (QAction *action : menu->actions())
        if (OBMenuView *view = viewOf(action); view && !view->getCharDicArray().isEmpty())
            grid = action;
    ASSERT_TRUE(grid);
    OBMenuView *view = viewOf(grid);
    // Cell 1 is the middle one of "α\tβ\tγ". Its frame is in the view's coordinates, hence the
    // mapping through `view`.
    const MenuCell beta = view->getCharDicArray().at(1);
    const QPoint at = view->mapToGlobal(beta.frame.center().toPoint());
    XSession::shared()->xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    // Hovering a cell moves the view's cell focus there, while the menu's active action stays the
    // grid's row.
    ASSERT_TRUE(XSession::waitFor([&] { return view->getCharFocusDic() == beta; }, 3000));
    EXPECT_EQ(menu->activeAction(), grid);
    XSession::shared()->xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(XSession::waitFor([&] { return !chosen.isEmpty(); }, 3000));
    EXPECT_EQ(chosen.first().cellTitle, QStringLiteral("β"));
}

}  // namespace

namespace {

// A menu too wide for the screen in columns scrolls under the wheel, makes
// its later entries as it goes, and one of them is chosen with a click.
TEST_F(PopupPointerE2E, AMenuPastTheScreenScrollsToItsLaterEntries)
{
    menu->hide();
    // Unlike the plain options, the default options carry the screen area, and the width of the
    // rows is measured against it.
    const PopupMenuOptions options = defaultPopupMenuOptions(kDefaultSettingsWord);
    // Rows two fifths of the screen wide: two columns fit, not three.
    const QString wide(options.screenArea.width() * 2 / 5 / QFontMetrics(menuFont()).horizontalAdvance(u'x'), u'x');
    Record root = makeRootRecord(QStringLiteral("Menu"), QStringLiteral("common"));
    QList<Record> items;
    for (int i = 0; i < 250; ++i)
        items << textRecord(QStringLiteral("entry %1 %2").arg(i).arg(wide));
    root.setItems(items);
    PopupBuildEnv env;
    env.switches = kDefaultSettingsWord;
    int depth = 0;
    const PopupLevel level = *appendMenuFileEntries(root, std::nullopt, 1, &depth, env);
    menu.reset(buildPopupQMenu(level, options, [this](QAction *action) { chosen.append(choiceOf(action)); }));
    // Of the 250 entries, fewer than 200 may exist as actions at first. The rest are made only as
    // the menu scrolls.
    EXPECT_LT(menu->actions().size(), 200);
    // Opened at the top edge, so the menu has the whole screen height before it must scroll.
    menu->popup(QPoint(100, 0));
    ASSERT_TRUE(XSession::waitFor([&] { return menu->isVisible(); }, 5000));
    XSession::waitFor([] { return false; }, 300);
    const QString wanted = QStringLiteral("entry 230 ") + wide;
    const QPoint middle = menu->mapToGlobal(menu->rect().center());
    XSession::shared()->xdotool(
        {QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())});
    // The wheel scrolls one entry at a time.
    const auto wantedShown = [&] {
        QAction *action = entry(wanted);
        // The row and 30 pixels below it must lie inside the menu. A row just touching the bottom
        // edge does not yet count as shown.
        return action && menu->rect().contains(menu->actionGeometry(action).adjusted(0, 0, 0, 30));
    };
    // At most 60 rounds of ten wheel-down clicks (X button 5), checking after each round, so up to
    // 600 single-entry steps.
    for (int turns = 0; turns < 60 && !wantedShown(); ++turns) {
        XSession::shared()->xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("10"),
                                     QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("5")});
        XSession::waitFor([] { return false; }, 50);
    }
    ASSERT_TRUE(wantedShown()) << menu->actions().size() << " entries made";
    EXPECT_LE(menu->geometry().bottom(),
              menu->screen()->geometry().bottom());  // it grew into no column or off the screen
    pointAt(entry(wanted));
    ASSERT_TRUE(XSession::waitFor([&] { return menu->activeAction() == entry(wanted); }, 3000));
    XSession::shared()->xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(XSession::waitFor([&] { return !chosen.isEmpty(); }, 3000));
    EXPECT_EQ(chosen.first().record.title(), wanted);
    // Entry 230 sits at index 230 of the 250. The expected tag is 0x0100 plus 231, one more than
    // that index.
    EXPECT_EQ(chosen.first().tag, 0x0100 + 231);
}

}  // namespace
