// The Qt popup made from assembled entries, on the offscreen platform: the
// actions carry tags and records, rows take their views' heights, the menu's
// own keyboard and mouse handling choose entries, and the popup opens and
// closes as the trigger detector expects.
#include "core/setting_tables.h"
#include "core/text_measurer.h"
#include "paste/script_runner.h"
#include "popup/menu_item_layout.h"
#include "popup/ob_menu_view.h"
#include "popup/popup_assembly.h"
#include "popup/popup_menu.h"
#include "popup/title_work.h"
#include "support/records.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <memory>

using namespace vorozo;

namespace {

using test::text;

// Builds a root record with six entries in a fixed order: a text with data, a separator, a folder
// of two texts, a two-line text, a tab-separated text and a script. The tests reach them by
// position. Action 0 is the header, actions 1 to 6 are these entries, and action 7 is the footer.
Record smallMenuFile()
{
    // The bundle id "common" is what a header double click hands back, as checked in the header
    // double-click test below.
    Record root = makeRootRecord(QStringLiteral("小さいメニュー"), QStringLiteral("common"));
    // A record holding nothing but the separator type is enough for the menu to make a separator
    // action at index 2.
    Record separator;
    separator.set(kKeyType, qlonglong(kTypeSeparator));
    // The tab text "a\tb\tc" becomes a grid of three cells. The script's title comes from the
    // fixture's title runner, not from its own text.
    root.setItems(
        {text(QStringLiteral("Hello"), QStringLiteral("hello data")), separator,
         makeFolderRecord(QStringLiteral("📁 Sub"), {text(QStringLiteral("Inner")), text(QStringLiteral("Inner 2"))}),
         text(QStringLiteral("line1\nline2")), text(QStringLiteral("a\tb\tc")),
         *makeRecord(kTypeScript, QStringLiteral("echo 'x';"), QStringLiteral("echo 1;"))});
    return root;
}

// Spins the event loop in 10 ms slices until `done` holds or `ms` has passed. It never fails by
// itself, so callers check the state afterwards. With a predicate that is always false, it simply
// lets events run for the whole period.
void waitFor(const std::function<bool()> &done, int ms = 2000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before each slice, so a condition that already holds returns
    // without processing any events.
    while (!done() && timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Returns null for actions that are not widget actions holding an OBMenuView, such as the
// separator. The layout test skips rows on that null.
OBMenuView *viewOf(QAction *action)
{
    auto *widgetAction = qobject_cast<QWidgetAction *>(action);
    return widgetAction ? qobject_cast<OBMenuView *>(widgetAction->defaultWidget()) : nullptr;
}

// Moves onto the point of the view, then presses and releases the left button there.
void clickAt(QWidget *view, QPointF local)
{
    // The global point is filled in because the menu's own handling reads screen positions as well
    // as view-local ones.
    const QPointF global = view->mapToGlobal(local);
    // The move comes first, so the view sees the pointer over the point before the press. That
    // hover is what focuses a grid cell before the click chooses it.
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

// Both events go through sendEvent, which delivers them synchronously, so their effect is visible
// as soon as this returns.
void sendKey(QWidget *to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

// Builds the level of smallMenuFile and its QMenu, but does not show it; each test pops it up
// itself when it needs a visible menu. The choice callback appends every chosen action to
// `chosen`.
class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.switches = kDefaultSettingsWord;
        // Stands in for running title scripts during assembly. Every script entry gets the title
        // "computed", which is checked on action 6.
        env.runTitleScript = [](const Record &) { return QStringLiteral("computed"); };
        int depth = 0;
        // The level's source number is 1, which gives the entries tags of the form 0x01nn. `depth`
        // starts at zero and is advanced through the pointer.
        level = *appendMenuFileEntries(smallMenuFile(), std::nullopt, 1, &depth, env);
        options.switches = kDefaultSettingsWord;
        options.font = menuFont();
        // Tests that need other options rebuild the menu through `menu.reset`, which deletes the
        // previous QMenu.
        menu.reset(buildPopupQMenu(level, options, [this](QAction *a) { chosen << a; }));
    }
    // Hides the popup so a menu left open by one test does not carry over to the next.
    void TearDown() override
    {
        if (menu)
            menu->hide();
    }
    // Indexes the menu's actions directly: 0 is the header row and 7 is the footer row.
    QAction *action(int i) const { return menu->actions().at(i); }

    PopupBuildEnv env;
    PopupLevel level;
    PopupMenuOptions options;
    std::unique_ptr<QMenu> menu;
    QList<QAction *> chosen;
};

TEST_F(PopupMenuTest, ActionsCarryTagsRecordsAndViews)
{
    const QList<QAction *> actions = menu->actions();
    // Eight actions: the header, the six file entries and the footer.
    ASSERT_EQ(actions.size(), 8);
    QList<qint64> tags;
    for (QAction *a : actions)
        tags << a->property(kTagProperty).toLongLong();
    // The header carries tag 0 and the entries are numbered by file position from 0x0101 to
    // 0x0106. The footer repeats the last entry's tag, 0x0106.
    EXPECT_EQ(tags, (QList<qint64>{0, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0106}));

    // These are the indexes with entry views; index 2 is the separator, which has none. The level
    // and the action list share indexes, so level[i] describes action i.
    for (int i : {1, 3, 4, 5, 6}) {
        SCOPED_TRACE(i);
        // Each action's data converts back to a Record equal to the assembled one.
        EXPECT_EQ(Record(actions[i]->data().toMap()), level[i].record);
        OBMenuView *view = viewOf(actions[i]);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->menuItem(), actions[i]);
        EXPECT_EQ(view->tag(), tags[i]);
        EXPECT_TRUE(actions[i]->isEnabled());
    }
    EXPECT_EQ(Record(actions[1]->data().toMap()).flag(), 0);  // the flagged copy
    // The script row shows the title from the fixture's runTitleScript.
    EXPECT_EQ(actions[6]->text(), QStringLiteral("computed"));

    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(Record(actions[2]->data().toMap()).type(), kTypeSeparator);

    // Header and footer rows.
    EXPECT_EQ(viewOf(actions[0])->itemType(), kTypeHeaderRow);
    EXPECT_EQ(Record(actions[0]->data().toMap()).type(), kTypeHeaderRow);
    EXPECT_EQ(viewOf(actions[7])->itemType(), kTypeFooterRow);
    // The footer row is a one-pixel strip.
    EXPECT_EQ(viewOf(actions[7])->sizeHint().height(), 1);

    // The folder: a submenu numbered below it, an arrow, no action of its own.
    QMenu *submenu = actions[3]->menu<QMenu *>();
    // The folder's submenu holds its two children. Their tags add one byte below the folder's: the
    // folder is 0x0103, so its first child is 0x010301.
    ASSERT_TRUE(submenu);
    ASSERT_EQ(submenu->actions().size(), 2);
    EXPECT_EQ(submenu->actions()[0]->property(kTagProperty).toLongLong(), 0x010301);
    EXPECT_TRUE(viewOf(actions[3])->hasSubMenu());
    EXPECT_TRUE(viewOf(actions[3])->currentLayout().arrowVisible);

    // Rows of different heights: two lines are taller than one; the tab item is a grid.
    const int one = viewOf(actions[1])->sizeHint().height();
    // Two lines must be more than 8 pixels taller than the one-line "Hello" row.
    EXPECT_GT(viewOf(actions[4])->sizeHint().height(), one + 8);
    EXPECT_TRUE(viewOf(actions[5])->currentLayout().grid);
    // The three cells come from the two tabs in "a\tb\tc".
    EXPECT_EQ(viewOf(actions[5])->getCharDicArray().size(), 3);
}

TEST_F(PopupMenuTest, AChoiceCarriesTheMarkedTextsInMarkingOrderAndCleanRecords)
{
    // Data of five or more characters is what a marked entry pastes; else its title.
    Record shortData = *makeRecord(kTypeText, QStringLiteral("title"), QStringLiteral("abcd"));
    // The data "abcd" has only four characters, so the marked text falls back to the title
    // "title".
    EXPECT_EQ(markedTextOf(shortData), QStringLiteral("title"));

    // With nothing marked, the choice still carries its tag and record, but no marked texts and no
    // own text.
    const PopupChoice none = choiceOf(action(1));
    EXPECT_EQ(none.tag, 0x0101);
    EXPECT_EQ(none.record, level[1].record);
    EXPECT_TRUE(none.markedTexts.isEmpty());
    EXPECT_FALSE(none.ownMarkedText);

    // Marked from the bottom up; one unmarked again.
    viewOf(action(4))->setSelected(true);
    viewOf(action(1))->setSelected(true);
    viewOf(action(5))->setSelected(true);
    viewOf(action(5))->setSelected(false);
    const PopupChoice choice = choiceOf(action(1));
    // "hello data" has ten characters, so the data is used rather than the title "Hello".
    EXPECT_EQ(choice.markedTexts, (QStringList{QStringLiteral("line1\nline2"), QStringLiteral("hello data")}));
    // `ownMarkedText` is set because the chosen entry, action 1, is itself marked.
    EXPECT_EQ(choice.ownMarkedText, QStringLiteral("hello data"));
    EXPECT_EQ(choice.record, level[1].record);  // marking writes nothing into the record
    EXPECT_EQ(Record(action(1)->data().toMap()), level[1].record);
    // Action 5 was unmarked again, so it has no own marked text.
    EXPECT_FALSE(choiceOf(action(5)).ownMarkedText);
}

TEST(MarkedCellsText, FillsThePlaceholderOncePerCellOrOnceForPhp)
{
    // Each case gives the entry's data, any flag added beside the selected-items flag, and the
    // expected text.
    struct Case {
        const char *data;
        qint64 extraFlag;
        const char *expected;
    };
    // With no placeholder, the titles are joined by spaces. A plain placeholder is repeated once
    // per cell, and the space inside "b c" stays within its own brackets. With kFlagPrints, the
    // placeholder is filled once with all the cells joined.
    const Case cases[] = {
        {"", 0, "a b c"},                            // no placeholder: the titles
        {"<${TITLE_SEL_ITEMS}>", 0, "<a><b c><d>"},  // once per cell, a cell's space kept
        {"echo '${TITLE_SEL_ITEMS}';", kFlagPrints, "echo 'a b c d';"},
    };
    for (const Case &c : cases) {
        // The leading tab in the title makes the cells start at "a".
        Record record = *makeRecord(kTypeText, QStringLiteral("\ta\tb c\td"), QString::fromUtf8(c.data));
        // The selected-items flag is set only on data that holds the placeholder, so the first
        // case keeps the flag given by makeRecord.
        if (QString::fromUtf8(c.data).contains(kSelectedItemsPlaceholder))
            record.set(kKeyFlag, kFlagSelectedItems | c.extraFlag);
        // The first case passes three cells a, b, c. The others pass a, "b c", d, so the space
        // inside a cell can be seen in the output.
        const QStringList cells = QString::fromUtf8(c.expected) == QStringLiteral("a b c")
                                      ? QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                      : QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")};
        // Streaming `c.data` names the failing case in the test output.
        EXPECT_EQ(markedCellsTextOf(record, cells), QString::fromUtf8(c.expected)) << c.data;
    }
}

TEST_F(PopupMenuTest, SpaceAndTheRightButtonMarkEntriesAndCellsInOrder)
{
    menu->popup(QPoint(10, 10));
    // Space and right presses are sent to a shown menu, so the test waits until it is visible.
    waitFor([&] { return menu->isVisible(); });
    // Space on the grid marks its focus cell; on "Hello" the entry.
    menu->setActiveAction(action(5));
    OBMenuView *grid = viewOf(action(5));
    // Focuses cell 2, whose title is "c", before Space marks it.
    grid->setCharFocusDic(grid->getCharDicArray().at(2));
    // Space only marks. The menu staying visible shows that nothing was chosen.
    sendKey(menu.get(), Qt::Key_Space);
    EXPECT_TRUE(menu->isVisible()) << "Space chooses nothing";
    EXPECT_EQ(grid->markedCellTitles(), QStringList{QStringLiteral("c")});
    menu->setActiveAction(action(1));
    // On an ordinary entry, Space marks the whole entry rather than a cell.
    sendKey(menu.get(), Qt::Key_Space);
    EXPECT_TRUE(viewOf(action(1))->isSelected());

    // A right press on the lines entry marks it, a second one unmarks it.
    OBMenuView *lines = viewOf(action(4));
    // Sends only a right press at the view's centre, with no release, so the press alone must
    // toggle the mark.
    const auto rightPress = [&] {
        const QPointF local(lines->width() / 2.0, lines->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, local, lines->mapToGlobal(local), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(lines, &press);
    };
    // Mark, unmark, mark again: the third press puts the lines entry last in marking order.
    rightPress();
    EXPECT_TRUE(lines->isSelected());
    rightPress();
    EXPECT_FALSE(lines->isSelected());
    rightPress();

    const PopupChoice choice = choiceOf(action(1));
    // The expected order is the cell "c" (marked first), then "hello data", then the re-marked
    // lines entry.
    EXPECT_EQ(choice.markedTexts,
              (QStringList{QStringLiteral("c"), QStringLiteral("hello data"), QStringLiteral("line1\nline2")}));
    // A grid's own marked text is the title of its marked cell.
    EXPECT_EQ(choiceOf(action(5)).ownMarkedText, QStringLiteral("c"));
}

TEST_F(PopupMenuTest, ATitleLeftForLaterIsComputedOnceItsMenuShows)
{
    // With this switch, assembly leaves the script title for later, and the view shows
    // kPendingTitleScript until its menu shows.
    env.switches = kDefaultSettingsWord | settingPopPopstPHPExec;
    int depth = 0;
    const PopupLevel deferred = *appendMenuFileEntries(smallMenuFile(), std::nullopt, 1, &depth, env);
    int runs = 0;
    // Counts the deferred runs, so the test can check that a title is computed only once.
    options.runDeferredTitle = [&runs](const Record &) {
        ++runs;
        return QStringLiteral("computed later");
    };
    std::unique_ptr<QMenu> later(buildPopupQMenu(deferred, options, {}));
    QAction *script = later->actions().at(6);
    EXPECT_EQ(viewOf(script)->titleText(), kPendingTitleScript);
    // Showing the menu is what starts the deferred title.
    later->popup(QPoint(10, 10));
    waitFor([&] { return viewOf(script)->titleText() == QStringLiteral("computed later"); }, 3000);
    EXPECT_EQ(viewOf(script)->titleText(), QStringLiteral("computed later"));
    // Both the view's title and the action's text take the computed value.
    EXPECT_EQ(script->text(), QStringLiteral("computed later"));
    EXPECT_EQ(runs, 1);

    // A menu that is gone before the moment comes runs nothing.
    std::unique_ptr<QMenu> gone(buildPopupQMenu(deferred, options, {}));
    gone->popup(QPoint(10, 10));
    gone.reset();
    waitFor([] { return false; }, 500);
    EXPECT_EQ(runs, 1);
}

// Title scripts run by PHP itself, off the popup's path: none while the
// popup is built, the top level's just before it shows, a submenu's in the
// background after that, at most two at once here, and every one of a
// submenu before the submenu shows, however soon it is opened.
TEST_F(PopupMenuTest, TitleScriptsRunOffThePopupsPathAndBeforeTheirMenuShows)
{
    // These runs need a real PHP executable, so the test skips without one.
    if (!QFileInfo(kPhpPath).isExecutable())
        GTEST_SKIP() << "no " << kPhpPath.toStdString();
    // Each script sleeps 150 ms before echoing its title. This keeps runs alive long enough to
    // overlap and to be seen as running.
    const auto titleScript = [](const char *output) {
        return *makeRecord(kTypeScript, QStringLiteral("usleep(150000); echo '%1';").arg(QString::fromUtf8(output)),
                           QStringLiteral("echo 1;"));
    };
    Record root = makeRootRecord(QStringLiteral("小さいメニュー"), QStringLiteral("common"));
    // One script at the top level and three in the folder. The third title is the longest, and the
    // submenu's width is later checked against it.
    root.setItems({titleScript("top"), makeFolderRecord(QStringLiteral("📅 日付"),
                                                        {titleScript("a"), titleScript("b"),
                                                         titleScript("2026年12月13日（日）午後 11時 59分 59秒")})});
    // Asks assembly to leave every title script for later, which is why nothing has started once
    // the menu is built.
    env.titlesLater = true;
    int depth = 0;
    const PopupLevel level = *appendMenuFileEntries(root, std::nullopt, 1, &depth, env);

    ScriptRunner runner;
    // `started` counts launches, `running` counts runs in flight, and `mostAtOnce` keeps the
    // highest value `running` reached.
    int started = 0, running = 0, mostAtOnce = 0;
    // Wraps the runner so each start and each finish is counted. `running` drops before `done`
    // applies the title.
    const TitleScriptStarter starter = [&](const Record &copy, QObject *owner,
                                           std::function<void(const QString &)> done) {
        ++started;
        mostAtOnce = std::max(mostAtOnce, ++running);
        runner.startTitleScript(copy, std::nullopt, std::nullopt, owner, [&running, done](const QString &title) {
            --running;
            done(title);
        });
    };

    // Two rounds: one opens the submenu at once, while its titles may still be pending. The other
    // waits until every background run has finished.
    for (const bool openAtOnce : {true, false}) {
        SCOPED_TRACE(openAtOnce ? "submenu opened at once" : "submenu opened later");
        started = mostAtOnce = 0;
        // A fresh TitleWork for each round, with a limit of 2. This limit is what bounds
        // `mostAtOnce` below.
        options.titles = std::make_shared<TitleWork>(starter, 2);
        std::unique_ptr<QMenu> popup(buildPopupQMenu(level, options, {}));
        QAction *top = popup->actions().at(1);
        QAction *folder = popup->actions().at(2);
        QMenu *submenu = folder->menu();
        EXPECT_EQ(started, 0);
        EXPECT_EQ(viewOf(top)->titleText(), QString());

        // Runs the top level's title to completion before returning: afterwards its title is set
        // and exactly one script has started.
        finishMenuTitles(popup.get());
        EXPECT_EQ(viewOf(top)->titleText(), QStringLiteral("top"));
        EXPECT_EQ(started, 1);

        QStringList titlesAtShow;
        // Calls its callback for one event type and returns false, so the watched widget still
        // receives the event.
        class EventWatch : public QObject {
        public:
            EventWatch(QEvent::Type type, std::function<void()> onEvent) : m_type(type), m_onEvent(std::move(onEvent))
            {
            }
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == m_type)
                    m_onEvent();
                return false;
            }
            QEvent::Type m_type;
            std::function<void()> m_onEvent;
        } showWatch(QEvent::Show, [&] {
            for (QAction *a : submenu->actions())
                titlesAtShow << viewOf(a)->titleText();
        });
        submenu->installEventFilter(&showWatch);
        // The background titles wait for the popup's first paint.
        int startedAtFirstPaint = -1;
        // Notes how many runs had started at the popup's first paint; only the first paint counts.
        EventWatch paintWatch(QEvent::Paint, [&] {
            if (startedAtFirstPaint < 0)
                startedAtFirstPaint = started;
        });
        popup->installEventFilter(&paintWatch);
        popup->popup(QPoint(10, 10));
        if (openAtOnce) {
            popup->setActiveAction(folder);
            waitFor([&] { return submenu->isVisible(); });
        } else {
            waitFor([&] { return startedAtFirstPaint >= 0; });
            // Only the top title had started when the popup first painted; the submenu's runs came
            // after.
            EXPECT_EQ(startedAtFirstPaint, 1);
            // Waits for all four scripts to have started and finished before opening the submenu.
            waitFor([&] { return started == 4 && running == 0; });
            popup->setActiveAction(folder);
            waitFor([&] { return submenu->isVisible(); });
        }
        ASSERT_TRUE(submenu->isVisible());
        const QString longest = QStringLiteral("2026年12月13日（日）午後 11時 59分 59秒");
        // In both rounds, every submenu title is in place by the time the submenu shows.
        EXPECT_EQ(titlesAtShow, (QStringList{QStringLiteral("a"), QStringLiteral("b"), longest}));
        // The menu is as wide as the longest title that came.
        EXPECT_GT(submenu->width(), FontTextMeasurer(menuFont()).measure(longest).width());
        EXPECT_EQ(submenu->actions().at(1)->text(), QStringLiteral("b"));
        // Four starts in all: each script ran once, even when opening the submenu early asked for
        // its titles.
        EXPECT_EQ(started, 4);
        EXPECT_LE(mostAtOnce, 2);
        // Hidden before the next round, so the popup deleted at the end of the loop body is not
        // visible.
        popup->hide();
    }
}

// A popup that goes away takes its titles with it: what still runs ends,
// and nothing reaches the entries.
TEST(TitleWork, CancelEndsTheRunsAndAppliesNothing)
{
    if (!QFileInfo(kPhpPath).isExecutable())
        GTEST_SKIP() << "no " << kPhpPath.toStdString();
    ScriptRunner runner;
    int done = 0, applied = 0;
    // A limit of 4 lets all three slow runs start at once.
    TitleWork work(
        [&](const Record &copy, QObject *owner, std::function<void(const QString &)> finished) {
            runner.startTitleScript(copy, std::nullopt, std::nullopt, owner, [&done, finished](const QString &t) {
                ++done;
                finished(t);
            });
        },
        4);
    // Each run sleeps two seconds, so cancelling right after the start catches all three mid-run.
    const Record slow = *makeRecord(kTypeScript, QStringLiteral("sleep(2); echo 'late';"), QStringLiteral("echo 1;"));
    Record flagged = slow;
    // Stores the script flag computed for the record itself before the record is queued.
    flagged.set(kKeyFlag, qlonglong(*recordScriptFlag(slow)));
    for (int i = 0; i < 3; ++i)
        work.add(flagged, [&applied](const QString &) { ++applied; });
    work.startAll();
    // All three are running, under the limit of 4.
    EXPECT_EQ(work.runningCount(), 3);
    work.cancel();
    // Waiting 2.5 s outlasts the two-second sleep, so a run that was still alive would have
    // finished and counted by now.
    waitFor([] { return false; }, 2500);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(applied, 0);
}

TEST_F(PopupMenuTest, DraggingTheHeaderRowMovesThePopup)
{
    menu->popup(QPoint(40, 40));
    waitFor([&] { return menu->isVisible(); });
    const QPoint before = menu->pos();
    OBMenuView *header = viewOf(action(0));
    const QPointF local(header->width() / 2.0, header->height() / 2.0);
    const QPointF global = header->mapToGlobal(local);
    // Press, move by (30, 20) with the left button held, then release, all on the header view.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &press);
    QMouseEvent move(QEvent::MouseMove, local + QPointF(30, 20), global + QPointF(30, 20), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(header, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(30, 20), global + QPointF(30, 20), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header, &release);
    // The popup moves by exactly the drag offset and stays open.
    EXPECT_EQ(menu->pos(), before + QPoint(30, 20));
    EXPECT_TRUE(menu->isVisible());
    // Dragging the header chooses nothing.
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(PopupMenuTest, MenuLaysOutTheViewsAtTheirHeightsAndItsWidth)
{
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    ASSERT_TRUE(menu->isVisible());
    // -1 marks "not seen yet" for both the first row's width and the previous row's bottom.
    int width = -1, lastBottom = -1;
    for (QAction *a : menu->actions()) {
        OBMenuView *view = viewOf(a);
        // The separator has no view and is skipped.
        if (!view)
            continue;
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->height(), view->sizeHint().height());
        // The view occupies exactly the rectangle the menu gives its action.
        EXPECT_EQ(menu->actionGeometry(a), view->geometry());
        if (width < 0)
            width = view->width();
        // Every row takes the first row's width, which is at least as wide as any row's hint.
        EXPECT_EQ(view->width(), width);
        EXPECT_GE(view->width(), view->sizeHint().width());
        // Each row starts no higher than the previous row's bottom edge, so rows follow the action
        // order downward.
        EXPECT_GT(view->y(), lastBottom - 1);
        lastBottom = view->geometry().bottom();
        // The layout follows the row's width.
        EXPECT_EQ(view->currentLayout().size.width(), view->width());
    }
}

TEST_F(PopupMenuTest, HighlightFollowsTheActiveAction)
{
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    OBMenuView *hello = viewOf(action(1));
    OBMenuView *lines = viewOf(action(4));
    // Reads the palette's highlight colour, to compare it against painted pixels.
    const QColor highlight = hello->palette().color(QPalette::Active, QPalette::Highlight);

    menu->setActiveAction(action(1));
    EXPECT_TRUE(hello->isHighlighted());
    EXPECT_FALSE(lines->isHighlighted());
    // Samples 4 pixels in from the left at mid-height, where the highlight fill shows.
    EXPECT_EQ(hello->grab().toImage().pixelColor(4, hello->height() / 2), highlight);
    EXPECT_NE(lines->grab().toImage().pixelColor(4, lines->height() / 2), highlight);
    // The shared state records the tag of the last highlighted row.
    EXPECT_EQ(OBMenuView::shared().lastHighlightedTag, 0x0101);

    menu->setActiveAction(action(4));
    EXPECT_FALSE(hello->isHighlighted());
    EXPECT_TRUE(lines->isHighlighted());
    EXPECT_NE(hello->grab().toImage().pixelColor(4, hello->height() / 2), highlight);

    // A marked entry shows a frame; a grid highlights only its focus cell.
    hello->setSelected(true);
    const QImage marked = hello->grab().toImage();
    EXPECT_EQ(marked.pixelColor(1, hello->height() / 2), highlight);
    EXPECT_NE(marked.pixelColor(6, hello->height() / 2), highlight);
    OBMenuView *grid = viewOf(action(5));
    menu->setActiveAction(action(5));
    const MenuCell focus = grid->getCharDicArray().at(1);
    // Before a focus cell is set, the cell's centre is not painted in the highlight colour.
    EXPECT_NE(grid->grab().toImage().pixelColor(focus.frame.center().toPoint()), highlight);
    grid->setCharFocusDic(focus);
    const QImage focused = grid->grab().toImage();
    // Only the focused cell gets the highlight; the same row position inside cell 0 does not.
    EXPECT_EQ(focused.pixelColor(int(focus.frame.left()) + 1, int(focus.frame.top()) + 1), highlight);
    EXPECT_NE(focused.pixelColor(int(grid->getCharDicArray().at(0).frame.left()) + 1, int(focus.frame.top()) + 1),
              highlight);
}

TEST_F(PopupMenuTest, TextSelectionStyleKeepsTheTextColour)
{
    // With this switch, the active row is painted in a text-selection style.
    options.switches = kDefaultSettingsWord | settingMenuTextBkgndColor;
    menu.reset(buildPopupQMenu(level, options, {}));
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    OBMenuView *hello = viewOf(action(1));
    const QPalette palette = hello->palette();
    menu->setActiveAction(action(1));
    const QImage image = hello->grab().toImage();
    const QColor fill = image.pixelColor(4, hello->height() / 2);
    // The fill is neither the highlight colour nor the base colour.
    EXPECT_NE(fill, palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_NE(fill, palette.color(QPalette::Active, QPalette::Base));
    // The title keeps its dark text.
    bool darkText = false;
    // Scans every pixel for one with lightness below 80, showing the title text stays dark on the
    // fill.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y)
            darkText |= image.pixelColor(x, y).lightness() < 80;
    }
    EXPECT_TRUE(darkText);
}

TEST_F(PopupMenuTest, KeyboardAndMouseChooseEntries)
{
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    menu->setActiveAction(action(1));
    // Down steps over the separator at index 2 and lands on the folder.
    sendKey(menu.get(), Qt::Key_Down);  // over the separator to the folder
    EXPECT_EQ(menu->activeAction(), action(3));
    sendKey(menu.get(), Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), action(4));
    // Return chooses the active entry and the menu closes.
    sendKey(menu.get(), Qt::Key_Return);
    EXPECT_EQ(chosen, QList<QAction *>{action(4)});
    waitFor([&] { return !menu->isVisible(); });
    EXPECT_FALSE(menu->isVisible());

    // A click on the view is the menu's click.
    chosen.clear();
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    OBMenuView *hello = viewOf(action(1));
    // Clicking the middle of the Hello view chooses its action, just as a click on the menu row
    // would.
    clickAt(hello, QPointF(hello->width() / 2.0, hello->height() / 2.0));
    EXPECT_EQ(chosen, QList<QAction *>{action(1)});

    // The header reports its tag 0; the footer and entries without an action report nothing.
    chosen.clear();
    // Triggering the header reports it; triggering the footer reports nothing.
    action(0)->trigger();
    action(7)->trigger();
    EXPECT_EQ(chosen, QList<QAction *>{action(0)});
}

TEST_F(PopupMenuTest, GridsAreChosenCellByCell)
{
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    // With no active action, Down skips the header row and starts at Hello.
    sendKey(menu.get(), Qt::Key_Down);  // the header row is no stop
    EXPECT_EQ(menu->activeAction(), action(1));

    // The keyboard enters the grid "a b c": its focus cell moves with the
    // arrows, and Return chooses that cell.
    menu->setActiveAction(action(4));
    // Down from the lines entry enters the grid and gives it a focus cell.
    sendKey(menu.get(), Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), action(5));
    OBMenuView *grid = viewOf(action(5));
    ASSERT_TRUE(grid->getCharFocusDic());
    const QList<MenuCell> cells = grid->getCharDicArray();
    // Two Left presses reach the first cell and stop there: the grid stays the active action.
    sendKey(menu.get(), Qt::Key_Left);
    sendKey(menu.get(), Qt::Key_Left);
    EXPECT_EQ(grid->getCharFocusDic(), cells[0]);
    EXPECT_EQ(menu->activeAction(), action(5));
    sendKey(menu.get(), Qt::Key_Right);
    EXPECT_EQ(grid->getCharFocusDic(), cells[1]);
    // The choice carries the focused cell's title.
    EXPECT_EQ(choiceOf(action(5)).cellTitle, QStringLiteral("b"));
    sendKey(menu.get(), Qt::Key_Return);
    EXPECT_EQ(chosen, QList<QAction *>{action(5)});
    waitFor([&] { return !menu->isVisible(); });

    // Down on a one-row grid leaves it for the next entry.
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    menu->setActiveAction(action(5));
    // With the focus on the last cell of a one-row grid, Down leaves for the script entry.
    grid->setCharFocusDic(cells[2]);
    sendKey(menu.get(), Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), action(6));

    // The pointer over a cell focuses it, and a click chooses it; a click
    // between cells chooses nothing.
    chosen.clear();
    // A point two pixels from the left edge lies in no cell here. The click chooses nothing and
    // clears the focus cell.
    clickAt(grid, QPointF(2, grid->height() / 2.0));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_FALSE(grid->getCharFocusDic());
    // A click at a cell's centre focuses that cell and chooses the grid's action.
    clickAt(grid, cells[2].frame.center());
    EXPECT_EQ(chosen, QList<QAction *>{action(5)});
    EXPECT_EQ(grid->getCharFocusDic(), cells[2]);
}

TEST_F(PopupMenuTest, RightPressNotesTheTagAndAHeaderDoubleClickAsksForItsFile)
{
    qint64 rightPressed = -1;
    QList<Record> headers;
    options.onRightPress = [&](qint64 tag) { rightPressed = tag; };
    options.onHeaderDoubleClick = [&](const Record &header) { headers << header; };
    menu.reset(buildPopupQMenu(level, options, [this](QAction *a) { chosen << a; }));
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    // Sends one mouse event at the view's centre. A release reports no buttons held; a press or
    // double click holds the given button.
    const auto send = [](QWidget *view, QEvent::Type type, Qt::MouseButton button) {
        const QPointF local(view->width() / 2.0, view->height() / 2.0);
        QMouseEvent event(type, local, view->mapToGlobal(local), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };

    // A right press reports the lines entry's tag, 0x0104.
    send(viewOf(action(4)), QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(rightPressed, 0x0104);
    send(viewOf(action(4)), QEvent::MouseButtonRelease, Qt::RightButton);
    // Releasing the right button neither chooses nor closes the menu.
    EXPECT_TRUE(chosen.isEmpty());  // the right button never chooses
    EXPECT_TRUE(menu->isVisible());

    // One click on the header neither chooses it nor closes the popup.
    OBMenuView *header = viewOf(action(0));
    // A single left click on the header leaves the popup open and does not ask for its file.
    send(header, QEvent::MouseButtonPress, Qt::LeftButton);
    send(header, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(headers.isEmpty());
    // The second click of a double click closes it and names the file.
    send(header, QEvent::MouseButtonDblClick, Qt::LeftButton);
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0].bundleId(), QStringLiteral("common"));
    waitFor([&] { return !menu->isVisible(); });
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(chosen.isEmpty());

    // Without the switch a double click on the header does nothing.
    options.switches &= ~std::uint64_t(settingRDblClickEdit);
    menu.reset(buildPopupQMenu(level, options, [this](QAction *a) { chosen << a; }));
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    send(viewOf(action(0)), QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(headers.size(), 1);
    EXPECT_TRUE(menu->isVisible());
}

TEST_F(PopupMenuTest, FolderOpensItsSubmenuAndDisabledRowsStayDark)
{
    menu->popup(QPoint(10, 10));
    waitFor([&] { return menu->isVisible(); });
    menu->setActiveAction(action(3));
    QMenu *submenu = action(3)->menu<QMenu *>();
    waitFor([&] { return submenu->isVisible(); });
    EXPECT_TRUE(submenu->isVisible());
    // The submenu opens at the menu's right edge, allowing up to 10 pixels of overlap.
    EXPECT_GE(submenu->x(), menu->x() + menu->width() - 10);

    // A submenu that closes with an entry highlighted opens again with none.
    submenu->setActiveAction(submenu->actions().at(1));
    EXPECT_TRUE(viewOf(submenu->actions().at(1))->isHighlighted());
    menu->setActiveAction(action(0));
    waitFor([&] { return !submenu->isVisible(); });
    ASSERT_FALSE(submenu->isVisible());
    menu->setActiveAction(action(3));
    waitFor([&] { return submenu->isVisible(); });
    ASSERT_TRUE(submenu->isVisible());
    // When reopened, the submenu shows no entry highlighted.
    EXPECT_FALSE(viewOf(submenu->actions().at(1))->isHighlighted());

    // The placeholder and a fourth-level folder cannot be highlighted.
    PopupLevel placeholder{};
    int depth = 0;
    // An empty Record yields a single placeholder row.
    placeholder = *appendMenuFileEntries(Record(), std::nullopt, 1, &depth, env);
    std::unique_ptr<QMenu> empty(buildPopupQMenu(placeholder, options, {}));
    ASSERT_EQ(empty->actions().size(), 1);
    QAction *row = empty->actions()[0];
    // The placeholder is disabled but still carries the first entry's tag, 0x0101.
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(row->property(kTagProperty).toLongLong(), 0x0101);
    EXPECT_EQ(viewOf(row)->titleText(), QStringLiteral("データ未登録"));
    empty->setActiveAction(row);
    // Making the disabled row active does not highlight it.
    EXPECT_FALSE(viewOf(row)->isHighlighted());
}

TEST(PopupMenuStart, ShowsUntilCancelledAndRefusesASecondPopup)
{
    PopupBuildEnv env;
    int depth = 0;
    const PopupLevel level = *appendMenuFileEntries(smallMenuFile(), std::nullopt, 1, &depth, env);
    // `chosen` collects the tag of every choice the popup reports.
    PopupMenu popup;
    QList<qint64> chosenTags;
    QObject::connect(&popup, &PopupMenu::chosen, [&](const PopupChoice &choice) { chosenTags << choice.tag; });
    // Switches are 0 here, so no optional behaviour is turned on.
    popup.setEntries(level, PopupMenuOptions::plain(0, menuFont()));
    ASSERT_TRUE(popup.menu());

    // Set by the opening callback and cleared by the closed callback.
    bool showing = false;  // between the opening and closed reports
    const auto opening = [&] { showing = true; };
    const auto closed = [&] { showing = false; };
    const QPoint anchor(10, 10);
    bool beforeShow = false, showingInside = false, openInside = false, submenuOpened = false;
    // Closes the menu after ten seconds if nothing else does. It still being active at the end
    // shows the popup closed on its own.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] { popup.menu()->close(); });
    safety.start(10000);
    // Runs inside showAtPointer, which keeps processing events until the popup closes. So this
    // sees the popup while it is open.
    QTimer::singleShot(0, [&] {
        showingInside = showing;
        openInside = popup.isOpen();
        QMenu *menu = popup.menu();
        // Making the folder active opens its submenu.
        menu->setActiveAction(menu->actions().at(3));
        // Gives the submenu 100 ms to appear, then tries a second show and closes the popup.
        QTimer::singleShot(100, [&] {
            submenuOpened = popup.menu()->actions().at(3)->menu<QMenu *>()->isVisible();
            // A second request while this one shows is refused.
            EXPECT_FALSE(popup.showAtPointer(anchor, false));
            popup.closePopup();
        });
    });
    // The third argument runs before the menu shows (the popup is not open yet at that point). The
    // fourth runs once it has closed.
    EXPECT_TRUE(popup.showAtPointer(
        anchor, true,
        [&] {
            opening();
            beforeShow = !popup.isOpen();
        },
        closed));
    EXPECT_TRUE(safety.isActive()) << "the popup did not close";
    EXPECT_TRUE(beforeShow);
    EXPECT_TRUE(showingInside);
    EXPECT_TRUE(openInside);
    EXPECT_TRUE(submenuOpened);
    EXPECT_FALSE(showing);
    EXPECT_FALSE(popup.isOpen());
    // Closing the popup also closed the submenu it had opened.
    EXPECT_FALSE(popup.menu()->actions().at(3)->menu<QMenu *>()->isVisible());
    EXPECT_TRUE(chosenTags.isEmpty());

    // Choosing with the keyboard while it shows.
    QTimer::singleShot(0, [&] {
        popup.menu()->setActiveAction(popup.menu()->actions().at(1));
        sendKey(popup.menu(), Qt::Key_Return);
    });
    EXPECT_TRUE(popup.showAtPointer(anchor, false));
    // The Return key on Hello reports its tag, 0x0101.
    EXPECT_EQ(chosenTags, QList<qint64>{0x0101});

    // Cancelling with nothing open does nothing; no menu, no popup.
    popup.closePopup();
    popup.clear();
    EXPECT_FALSE(popup.showAtPointer(anchor, false));
    safety.stop();
}

}  // namespace
