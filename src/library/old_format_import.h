#pragma once
// Converting the old menu format (".vorozox" files) into records.
//
// An old file is a dictionary whose "MenuItems" holds entries such as
//   MenuItemTitle   string
//   MenuItemType    "SEP" (separator), "HSM" (surround template), none (ordinary)
//   MenuItemScript  array of strings: the text; for HSM the left and right parts
//   MenuSub         dictionary: "MenuItems" (entries) and "MenuInfo", whose
//                   "MenuType" makes the submenu a character grid with
//                   "MenuScript"[0] columns
// Only two levels are converted: a top-level entry with a submenu becomes a
// folder, and deeper submenus are dropped.
#include "library/record.h"

#include <QList>
#include <QVariantMap>

namespace vorozo {

// The PHP that wraps its first argument in a left and a right part.
QString surroundTemplateScript(const QString &left, const QString &right);

// The records of an old file's root dictionary; entries that cannot be
// converted are skipped, so odd files give fewer records, never a failure.
QList<Record> recordsFromOldFormat(const QVariantMap &oldRoot);

}  // namespace vorozo
