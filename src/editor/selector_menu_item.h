#pragma once
// One entry of the application selector's menu as others see it: the
// editor's "指定先に複製" submenu copies them.
#include "library/record.h"

#include <QIcon>
#include <QString>

namespace vorozo {

struct SelectorMenuItem {
    bool separator = false;
    QString title;
    QIcon icon;
    Record record;         // Type 100 and bundle id; empty for a separator
    bool checked = false;  // the menu file the editor shows
};

}  // namespace vorozo
