#pragma once
#include <QString>

namespace vorozo {

inline const QString kPhpPath = QStringLiteral("/usr/bin/php");

// The first line of "php -v", or a sentence saying why there is none.
// Bounded in time: a broken interpreter cannot hang the caller.
QString phpVersionLine();

} // namespace vorozo
