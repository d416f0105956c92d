#pragma once
// Three-way merge of a menu root: the user's change (from base to ours) is
// applied onto what another program wrote meanwhile (base to theirs).
//
// Items are compared as whole records and lined up by their longest common
// run, as text lines are in a three-way text merge. Two changes merge when
// they touch different items or different keys; a folder changed on both
// sides merges item by item inside it. Anything else is a conflict.
#include "library/record.h"

#include <optional>

namespace vorozo {

// The merged root; none on a conflict.
std::optional<Record> mergeMenuChanges(const Record &base, const Record &ours, const Record &theirs);

}  // namespace vorozo
