#pragma once
// Editing the list of excluded applications (the settings' `disable`):
// prefixes of application ids or window classes where no popup opens.
#include <QStringList>

namespace vorozo {

// Adds an id, trimmed, unless it is empty or listed already; true when added.
bool addExcludedApp(QStringList &list, const QString &id);
// Removes an id; true when it was listed.
bool removeExcludedApp(QStringList &list, const QString &id);

}  // namespace vorozo
