/*
 * Turns the actions of an open popup into what a choice pastes. entryViewOf finds the OBMenuView
 * behind a QWidgetAction, and markedTextOfEntry reads a marked entry's text from the record in its
 * action's data. collectMarks gathers those texts over a menu and all its submenus. choiceOf
 * climbs to the top menu, collects every mark and orders them by markOrder.
 */
#include "popup/popup_marks.h"

#include "library/record.h"
#include "popup/ob_menu_view.h"
#include "popup/popup_entry.h"

#include <QWidgetAction>

#include <algorithm>

namespace vorozo {

OBMenuView *entryViewOf(const QAction *action)
{
    const auto *widgetAction = qobject_cast<const QWidgetAction *>(action);
    return widgetAction ? qobject_cast<OBMenuView *>(widgetAction->defaultWidget()) : nullptr;
}

std::optional<QString> markedTextOfEntry(const QAction *action)
{
    const OBMenuView *view = entryViewOf(action);
    if (!view)
        return std::nullopt;
    const Record record(action->data().toMap());
    // Marked cells come first: a grid with any marked cell pastes only those cells' titles,
    // whatever its own selection.
    if (!view->markedCells().isEmpty())
        return markedCellsTextOf(record, view->markedCellTitles());
    if (view->isSelected())
        return markedTextOf(record);
    return std::nullopt;
}

void collectMarks(const QMenu *menu, QList<std::pair<std::uint64_t, QString>> &marks)
{
    // Submenus are walked before their folder's own action, but tree order does not matter to
    // choiceOf, which sorts by mark order.
    for (const QAction *action : menu->actions()) {
        if (action->menu())
            collectMarks(action->menu(), marks);
        if (const std::optional<QString> text = markedTextOfEntry(action))
            marks.append({entryViewOf(action)->markOrder(), *text});
    }
}

PopupChoice choiceOf(const QAction *action)
{
    PopupChoice choice;
    if (!action)
        return choice;
    choice.tag = action->property(kTagProperty).toLongLong();
    choice.record = Record(action->data().toMap());
    if (const OBMenuView *view = entryViewOf(action); view && view->isTable() && view->getCharFocusDic())
        choice.cellTitle = view->getCharFocusDic()->title;
    choice.ownMarkedText = markedTextOfEntry(action);

    // Climbing parents while they are menus reaches the popup's top level, so marks in sibling
    // submenus count too.
    const QMenu *top = qobject_cast<const QMenu *>(action->parent());
    while (top && qobject_cast<const QMenu *>(top->parent()))
        top = qobject_cast<const QMenu *>(top->parent());
    if (top) {
        QList<std::pair<std::uint64_t, QString>> marks;
        collectMarks(top, marks);
        // stable_sort keeps tree order among equal mark orders.
        std::stable_sort(marks.begin(), marks.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &mark : marks)
            choice.markedTexts.append(mark.second);
    }
    return choice;
}

}  // namespace vorozo
