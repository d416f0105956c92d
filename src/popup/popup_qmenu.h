#pragma once
// The popup's QMenu tree, made from the assembled entries. Each entry is a
// QWidgetAction whose widget is an OBMenuView; the action carries the
// entry's tag (dynamic property "tag", qint64), its record (data(): the
// record's QVariantMap) and its title (text(), '&' doubled). Separators
// carry a tag and record too. The menus handle the hand: hover and
// submenus, grids cell by cell, marking, moving by the header, and the
// editing keys. A menu whose columns would run past the screen scrolls in
// one column instead, and makes its entries a screenful ahead of what it
// shows (menu_screen_fit.h).
#include "popup/popup_entry.h"
#include "popup/popup_menu_options.h"

#include <QAction>
#include <QMenu>

#include <cstddef>
#include <functional>

namespace vorozo {

// Builds the QMenu of one level and its submenus. `onTriggered` is called
// with the action of every chosen entry that has an action, and of entries
// numbered 0 (the header row).
QMenu *buildPopupQMenu(const PopupLevel &level, const PopupMenuOptions &options,
                       const std::function<void(QAction *)> &onTriggered, QWidget *parent = nullptr);

// How many of the level's entries its menu makes when it is built: all of
// them when they fit on the screen in columns, else what fills two screen
// heights. Measures the titles it looks at, as building the menu would.
std::size_t entriesMadeAtFirst(const PopupLevel &level, const PopupMenuOptions &options);

// Computes the titles of the menu's own entries that are still to come
// (its submenus compute theirs as they open), before its size is needed.
void finishMenuTitles(QMenu *menu);

}  // namespace vorozo
