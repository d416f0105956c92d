#pragma once
// What the rest of the program asks of the editor window, as callbacks that
// the application wires to the columns and the selector. Any of them may be
// left empty: the caller then does without that step.
#include <QString>

#include <functional>

namespace vorozo {

struct EditorHost {
    // Shows a menu file in the columns; orderFront brings the window to the front.
    std::function<void(const QString &bandleID, bool orderFront)> tableViewSetRoot_bandleID_orderFront;
    // Selects a row of the first column.
    std::function<void(int row)> selectionTableRow;
    // True while the item editor is open: nothing may change the menus then.
    std::function<bool()> popoverIsShown;
    std::function<bool()> isExistsDataFolder;
    // Builds the application selector's menu afresh and installs it.
    std::function<void()> rebuildSelector;
};

} // namespace vorozo
