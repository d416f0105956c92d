#pragma once
// What the marks in an open popup add up to: the entry view of an action,
// the text a marked entry pastes, and the choice of an entry with every
// marked text of its popup in marking order.
#include "popup/popup_choice.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace vorozo {

class OBMenuView;

// The view that shows an entry's action; none for separators.
OBMenuView *entryViewOf(const QAction *action);

// What a marked entry pastes: its text, or that of its marked cells; none
// when it is not marked.
std::optional<QString> markedTextOfEntry(const QAction *action);

// The marked entries of a menu and its submenus, with their marking order.
void collectMarks(const QMenu *menu, QList<std::pair<std::uint64_t, QString>> &marks);

// The choice of an entry's action: its tag and record, and the texts of the
// entries marked anywhere in its popup, in marking order. The modifiers are
// left for the caller, who knows which keys are held.
PopupChoice choiceOf(const QAction *action);

}  // namespace vorozo
