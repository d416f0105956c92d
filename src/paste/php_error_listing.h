#pragma once
// The error listing: an interpreter message that names a line ("on line N"),
// followed by the script lines around line N, so the user sees where the
// script went wrong.
#include <QString>

namespace vorozo {

// The output followed by lines N-2 to N+2 of the script (those that exist),
// each as "%2d:\t<line>\n", both parts closed by a rule of twenty U+2500.
// Empty when the output holds no "on line ".
QString phpErrorLineNumber(const QString &output, const QString &script);

}  // namespace vorozo
