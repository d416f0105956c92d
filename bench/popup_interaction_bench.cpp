// What the hand does in an open popup, each to the repaint it causes (on
// the platform the benchmark runs on; offscreen by default): an arrow key
// in a grid of 200 cells, the pointer onto an entry, and Ctrl+V adding the
// clipboard's text to the menu file and the popup.
#include "popup_hand_menus.h"

#include "core/setting_tables.h"
#include "library/bundled_resources.h"
#include "library/menu_file_store.h"
#include "paste/script_runner.h"
#include "popup/ob_menu_view.h"
#include "popup/popup_assembly.h"
#include "popup/popup_menu.h"
#include "popup/popup_menu_edits.h"
#include "popup/popup_qmenu.h"
#include "popup/popup_tags.h"
#include "popup/title_work.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QWidgetAction>
#include <benchmark/benchmark.h>

#include <memory>

using namespace vorozo;
using namespace vorozo::bench;

namespace {

// Returns null when the action is not a QWidgetAction or its widget is not an OBMenuView.
OBMenuView *viewOf(QAction *action)
{
    auto *widgetAction = qobject_cast<QWidgetAction *>(action);
    return widgetAction ? qobject_cast<OBMenuView *>(widgetAction->defaultWidget()) : nullptr;
}

// sendEvent delivers the press synchronously, without going through the window system, and no key
// release follows it.
void press(QWidget *to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &event);
}

void BM_PopupGridArrowToRepaint(benchmark::State &state)
{
    const Record root = gridMenuFile();
    std::unique_ptr<QMenu> menu(buildPopupQMenu(levelOf(root), defaultPopupMenuOptions(kDefaultSettingsWord), {}));
    menu->popup(QPoint(10, 10));
    // One round of events lets the popup show before timing starts.
    QApplication::processEvents();
    // Menu entries start at action 1 here, so 2 is the grid, after the first entry.
    QAction *gridAction = menu->actions().at(2);
    OBMenuView *grid = viewOf(gridAction);
    menu->setActiveAction(gridAction);
    // Focus starts on the grid's first cell, so the arrow sequence always begins from a known
    // place.
    grid->setCharFocusDic(grid->getCharDicArray().at(0));
    int step = 0;
    for (auto _ : state) {
        // Right along the first row and back, then down and up.
        const int key = step % 4 == 0   ? Qt::Key_Right
                        : step % 4 == 1 ? Qt::Key_Left
                        : step % 4 == 2 ? Qt::Key_Down
                                        : Qt::Key_Up;
        // The key goes to the menu itself, as a key in the open popup would. After Right, Left,
        // Down and Up, focus is back where it began every four steps. repaint() paints at once, so
        // the paint is inside the timing.
        press(menu.get(), key);
        grid->repaint();
        ++step;
    }
    menu->hide();
}
BENCHMARK(BM_PopupGridArrowToRepaint)->Unit(benchmark::kMillisecond);

void BM_PopupHoverToHighlight(benchmark::State &state)
{
    const Record root = listMenuFile(100, true);
    std::unique_ptr<QMenu> menu(buildPopupQMenu(levelOf(root), defaultPopupMenuOptions(kDefaultSettingsWord), {}));
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    int i = 1;
    for (auto _ : state) {
        // The first iteration targets action 2. After action 20 (i = 19), the next one wraps to
        // action 1 (i = 20).
        QAction *action = menu->actions().at(1 + i % 20);
        OBMenuView *view = viewOf(action);
        // The move lands at the centre of the entry's view, and its global position is mapped from
        // that local point.
        const QPointF local(view->width() / 2.0, view->height() / 2.0);
        QMouseEvent move(QEvent::MouseMove, local, view->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        // sendEvent is synchronous, so the highlight can be checked right away.
        if (menu->activeAction() != action)
            state.SkipWithError("the hovered entry was not highlighted");
        view->repaint();
        ++i;
    }
    menu->hide();
}
BENCHMARK(BM_PopupHoverToHighlight)->Unit(benchmark::kMillisecond);

// Onto a folder until its submenu is shown and painted, then away again.
void BM_PopupHoverFolderToSubmenu(benchmark::State &state)
{
    const Record root = folderMenuFile();
    std::unique_ptr<QMenu> menu(buildPopupQMenu(levelOf(root), defaultPopupMenuOptions(kDefaultSettingsWord), {}));
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    const auto hover = [](OBMenuView *view) {
        const QPointF local(view->width() / 2.0, view->height() / 2.0);
        QMouseEvent move(QEvent::MouseMove, local, view->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    };
    QAction *plain = menu->actions().at(1);
    QAction *folder = menu->actions().at(2);
    QMenu *submenu = folder->menu();
    for (auto _ : state) {
        hover(viewOf(folder));
        // The submenu only shows through the event loop, so the loop runs in slices of 5 until it
        // is visible, and that wait is timed.
        while (!submenu->isVisible())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        submenu->repaint();
        // Moving to the plain entry and waiting for the submenu to close is left out of the
        // timing. This restores the starting state for the next iteration.
        state.PauseTiming();
        hover(viewOf(plain));
        while (submenu->isVisible())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.ResumeTiming();
    }
    menu->hide();
}
// The count is fixed at ten because each iteration waits for a submenu to open and close.
BENCHMARK(BM_PopupHoverFolderToSubmenu)->Unit(benchmark::kMillisecond)->Iterations(10);

// A whole repaint of a shown popup of 40 entries (as after a scroll), plain
// titles (0) and titles with a colour emoji (1).
void BM_PopupRepaintTitles(benchmark::State &state)
{
    // Range 0 gives plain titles, and any other value gives titles with the emoji.
    const Record root = listMenuFile(40, state.range(0) != 0);
    std::unique_ptr<QMenu> menu(buildPopupQMenu(levelOf(root), defaultPopupMenuOptions(kDefaultSettingsWord), {}));
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    for (auto _ : state)
        menu->repaint();
    menu->hide();
}
BENCHMARK(BM_PopupRepaintTitles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PopupCtrlVToFileAndEntry(benchmark::State &state)
{
    // EditablePopup saves `common` in a temporary folder and wires the add and remove options to
    // PopupMenuEdits.
    EditablePopup popup;
    std::unique_ptr<QMenu> menu(buildPopupQMenu(levelOf(popup.root), popup.options, {}));
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    QAction *first = menu->actions().at(1);
    for (auto _ : state) {
        menu->setActiveAction(first);
        // Ctrl+V on the first entry adds the clipboard text. The new entry is then read at action
        // 2, right after the active one, and its repaint ends the timed part.
        press(menu.get(), Qt::Key_V, Qt::ControlModifier);
        QAction *added = menu->actions().at(2);
        viewOf(added)->repaint();
        state.PauseTiming();
        // Untimed, Ctrl+Backspace on the added entry removes it again. Each iteration then starts
        // from the same file and the same popup.
        menu->setActiveAction(added);
        press(menu.get(), Qt::Key_Backspace, Qt::ControlModifier);  // back to 100 records
        QApplication::processEvents();
        state.ResumeTiming();
    }
    menu->hide();
}
BENCHMARK(BM_PopupCtrlVToFileAndEntry)->Unit(benchmark::kMillisecond);

// The default date folder, whose six titles are PHP scripts, opened at once
// after the popup shows (its titles still to run) or after a moment (run in
// the background by then), to its submenu shown with the titles. PHP is kept
// warm, as the application keeps it.
void BM_PopupDateFolderOpened(benchmark::State &state)
{
    // Range 0 waits 5 ms after the popup shows, and range 1 waits 500 ms.
    const bool atOnce = state.range(0) == 0;
    const std::optional<Record> common = defaultMenuResource(kCommonName);
    PopupBuildEnv env;
    env.switches = kDefaultSettingsWord;
    env.titlesLater = true;
    int depth = 0;
    const PopupLevel level = *appendMenuFileEntries(*common, std::nullopt, kSourceCommon, &depth, env);
    ScriptRunner scripts;
    scripts.keepPhpWarm();
    if (!scripts.warmPhp().waitUntilReady(10000))
        state.SkipWithError("PHP was not kept warm");
    for (auto _ : state) {
        state.PauseTiming();
        PopupMenuOptions options = defaultPopupMenuOptions(kDefaultSettingsWord);
        // A fresh TitleWork in each iteration runs title scripts through the warm runner, given
        // QThread::idealThreadCount().
        options.titles = std::make_shared<TitleWork>(
            [&scripts](const Record &copy, QObject *owner, std::function<void(const QString &)> done) {
                scripts.startTitleScript(copy, std::nullopt, std::nullopt, owner, std::move(done));
            },
            QThread::idealThreadCount());
        std::unique_ptr<QMenu> menu(buildPopupQMenu(level, options, {}));
        QAction *dates = nullptr;
        // The date folder is found by its shown text, and the last match wins.
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("📅 日付"))
                dates = action;
        }
        // finishMenuTitles runs on the built menu before it is shown.
        finishMenuTitles(menu.get());
        menu->popup(QPoint(10, 10));
        QElapsedTimer moment;
        moment.start();
        // The loop processes events in slices of 5 until the chosen wait has passed, so the titles
        // have either barely started or had time to run.
        while (moment.elapsed() < (atOnce ? 5 : 500))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
        // Making the folder active opens its submenu. Waiting for it to show and repainting it are
        // both timed.
        menu->setActiveAction(dates);
        while (!dates->menu()->isVisible())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        dates->menu()->repaint();
        // An empty first title means the scripts' output was not yet in the submenu when it was
        // painted.
        if (dates->menu()->actions().first()->text().isEmpty())
            state.SkipWithError("the titles were not shown");
        state.PauseTiming();
        menu->hide();
        // The menu is destroyed and events are processed outside the timing, so work it left
        // queued runs before the next iteration.
        menu.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PopupDateFolderOpened)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
