#pragma once
// The context menu of an editor column, described as data; the view turns
// it into a QMenu and runs an entry with EditorItemCommands::menuSel.
#include "library/record.h"

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

namespace vorozo {

class EditorColumn;
class EditorColumns;

inline const QString kContextMenuTitle = QStringLiteral("defaultMenu");

struct EditorMenuEntry {
    QString title;
    std::optional<Record> record;  // what menuSel runs
    QKeySequence shortcut;
    bool enabled = false;
    bool separator = false;
    bool checked = false;
    QIcon icon;
    QList<EditorMenuEntry> submenu;
};

struct EditorMenu {
    QString title = kContextMenuTitle;
    QList<EditorMenuEntry> entries;
};

// The menu for a right click on a row (-1: below the rows). It may select
// the clicked row first, and beeps when no item may be placed here.
EditorMenu menuForEvent(EditorColumns &chain, EditorColumn &column, int clickedRow);

}  // namespace vorozo
