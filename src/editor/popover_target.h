#pragma once
// The row the popover edits, as the editor's column hands it over: how to
// read the row's record now, how to write a changed record back, and where
// the row sits on screen.
#include "library/record.h"

#include <QRect>

#include <functional>
#include <optional>

namespace vorozo {

struct PopoverTarget {
    // The record at the row now; none when the row no longer exists.
    std::function<std::optional<Record>()> record;
    // Writes the changed record into the row and saves the menu file; false
    // when it could not be written.
    std::function<bool(const Record &)> store;
    // The row's cell in global coordinates: the popover opens at its right edge.
    QRect anchorGlobal;
};

}  // namespace vorozo
