#pragma once
// What the program reads from its own resources: the default menu files,
// the editor's PHP templates, and its identity.
#include "library/record.h"

#include <QStringList>

#include <optional>

namespace vorozo {

// The desktop entry id that identifies Vorozo itself.
inline const QString kOwnBundleId = QStringLiteral("org.vorozo.Vorozo");

// Applications whose default menu file is seeded with a new data folder,
// when they are installed (Vorozo's own always).
QStringList seedBundleIds();

// The default menu file of a name ("common" or a seed id); none when the
// resources hold no such file or it cannot be read.
std::optional<Record> defaultMenuResource(const QString &name);
// One of the editor's PHP templates, "context-php1" to "context-php4".
std::optional<Record> templateResource(const QString &name);

}  // namespace vorozo
