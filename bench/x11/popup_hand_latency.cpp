// Each measurement shows a popup with Qt on the X server, sends real input
// through XTest and waits for the server's first damage report of the
// part of the screen that should change: the grid's row, the entry, the
// submenu's window, the grown menu.
#include "bench/x11/popup_hand_latency.h"

#include "bench/popup_hand_menus.h"
#include "bench/x11/damage_watch.h"
#include "core/setting_tables.h"
#include "library/menu_file_store.h"
#include "popup/ob_menu_view.h"
#include "popup/popup_assembly.h"
#include "popup/popup_menu.h"
#include "popup/popup_menu_edits.h"
#include "popup/popup_tags.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QWidgetAction>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

namespace vorozo::bench {

namespace {

// Gives the OBMenuView placed in the menu through a QWidgetAction, or nullptr for any other
// action.
OBMenuView *viewOf(QAction *action)
{
    auto *widgetAction = qobject_cast<QWidgetAction *>(action);
    return widgetAction ? qobject_cast<OBMenuView *>(widgetAction->defaultWidget()) : nullptr;
}

// Keeps Qt's events running, at most 5 ms per call, for the whole wait, so the popup maps, paints
// and reacts meanwhile.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Gives the view's top-left in global coordinates with its size, the same coordinates the damage
// reports use.
QRect globalRect(QAction *action)
{
    const OBMenuView *view = viewOf(action);
    return QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
}

std::unique_ptr<QMenu> shown(const Record &root, const PopupMenuOptions &options)
{
    // The caller owns the menu; it is deleted when the returned pointer goes.
    std::unique_ptr<QMenu> menu(buildPopupQMenu(levelOf(root), options, {}));
    // A fixed position keeps the popup at the same place on screen in every measurement.
    menu->popup(QPoint(60, 60));
    settle(300);  // mapped, painted and given the keyboard
    return menu;
}

void key(Display *display, KeySym sym, bool down)
{
    // down picks press or release. Flushing sends the event at once, so the timing starts with it.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
    XFlush(display);
}

void pointTo(Display *display, QPoint at)
{
    // Moves the pointer to absolute screen coordinates on the default screen.
    XTestFakeMotionEvent(display, DefaultScreen(display), at.x(), at.y(), CurrentTime);
    XFlush(display);
}

std::vector<double> gridArrow(Display *display, int rounds, const std::function<double()> &now, DamageWatch &damage)
{
    std::unique_ptr<QMenu> menu = shown(gridMenuFile(), defaultPopupMenuOptions(kDefaultSettingsWord));
    // Action 2 is taken as the grid's. Focus goes to its first character set before the arrows.
    QAction *gridAction = menu->actions().at(2);
    OBMenuView *grid = viewOf(gridAction);
    menu->setActiveAction(gridAction);
    grid->setCharFocusDic(grid->getCharDicArray().at(0));
    const QRect area = globalRect(gridAction);
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        damage.drain();
        // The arrows cycle Right, Down, Left, Up (i = 0, 1, 2, 3), so focus comes back to its
        // first cell every four rounds.
        const KeySym arrow = i % 4 == 0 ? XK_Right : i % 4 == 1 ? XK_Down : i % 4 == 2 ? XK_Left : XK_Up;
        const double start = now();
        key(display, arrow, true);
        // At least 8 pixels across lets a single cell's repaint count. The key is released only
        // after the report, so a sample spans the press alone.
        const double painted = damage.waitFor(area, 8, 1000, now);
        key(display, arrow, false);
        if (painted >= 0)
            samples.push_back(painted - start);
        settle(30);
    }
    menu->hide();
    return samples;
}

std::vector<double> hover(Display *display, int rounds, const std::function<double()> &now, DamageWatch &damage)
{
    std::unique_ptr<QMenu> menu = shown(listMenuFile(100, true), defaultPopupMenuOptions(kDefaultSettingsWord));
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        // The target alternates between actions 1 and 2, so every round moves to a different row
        // and a new highlight has to be drawn.
        QAction *entry = menu->actions().at(1 + i % 2);
        const QRect area = globalRect(entry);
        damage.drain();
        const double start = now();
        pointTo(display, area.center());
        // Wider than the pointer's own drawing: the row's highlight.
        const double painted = damage.waitFor(area, area.width() / 2, 1000, now);
        // A sample counts only when Qt has made that entry the active one.
        if (painted >= 0 && menu->activeAction() == entry)
            samples.push_back(painted - start);
        settle(30);
    }
    menu->hide();
    return samples;
}

std::vector<double> folderToSubmenu(Display *display, int rounds, const std::function<double()> &now,
                                    DamageWatch &damage)
{
    std::unique_ptr<QMenu> menu = shown(folderMenuFile(), defaultPopupMenuOptions(kDefaultSettingsWord));
    QAction *plain = menu->actions().at(1);
    QAction *folder = menu->actions().at(2);
    // The top menu's area, taken once, is passed as `avoid`, so drawings wholly inside it, such as
    // highlights, are ignored.
    const QRect menuArea = menu->geometry();
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        // Moving onto a plain entry first closes the submenu, so every round opens it afresh.
        pointTo(display, globalRect(plain).center());
        QElapsedTimer closing;  // the submenu closes, after the style's grace for a pointer on its way there
        closing.start();
        while (folder->menu()->isVisible() && closing.elapsed() < 2000)
            settle(20);
        settle(50);
        damage.drain();
        const double start = now();
        pointTo(display, globalRect(folder).center());
        // The first wide drawing beside the top menu: the submenu's window.
        const double painted = damage.waitFor(QRect(), 40, 2000, now, menuArea);
        if (painted >= 0 && folder->menu()->isVisible())
            samples.push_back(painted - start);
    }
    menu->hide();
    return samples;
}

std::vector<double> ctrlV(Display *display, int rounds, const std::function<double()> &now, DamageWatch &damage)
{
    EditablePopup popup;
    std::unique_ptr<QMenu> menu = shown(popup.root, popup.options);
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        QAction *first = menu->actions().at(1);
        menu->setActiveAction(first);
        // Control stays down through V and Backspace and is released last, so both keys arrive as
        // Control chords.
        key(display, XK_Control_L, true);
        settle(30);
        damage.drain();
        // A sample needs the action count to grow by exactly one, which proves the paste added an
        // entry.
        const qsizetype before = menu->actions().size();
        const double start = now();
        key(display, XK_v, true);
        // The added entry drawn below the highlighted one.
        const QRect below = globalRect(first).translated(0, globalRect(first).height());
        const double painted = damage.waitFor(below, below.width() / 2, 1000, now);
        key(display, XK_v, false);
        if (painted >= 0 && menu->actions().size() == before + 1)
            samples.push_back(painted - start);
        // Back to 100 records.
        menu->setActiveAction(menu->actions().at(2));
        // Ctrl+Backspace on the entry at index 2, the one added below the first, keeps every round
        // starting from the same menu.
        key(display, XK_BackSpace, true);
        key(display, XK_BackSpace, false);
        key(display, XK_Control_L, false);
        settle(100);
    }
    menu->hide();
    return samples;
}

}  // namespace

// With no damage extension the figures come back empty. The four phases share one DamageWatch, and
// each hides its menu before the next shows its own.
PopupHandLatency measurePopupHand(Display *display, int rounds, const std::function<double()> &now)
{
    DamageWatch damage;
    if (!damage.ok())
        return {};
    PopupHandLatency figures;
    figures.gridArrowMs = gridArrow(display, rounds, now, damage);
    figures.hoverMs = hover(display, rounds, now, damage);
    figures.folderToSubmenuMs = folderToSubmenu(display, rounds, now, damage);
    figures.ctrlVMs = ctrlV(display, rounds, now, damage);
    return figures;
}

}  // namespace vorozo::bench
