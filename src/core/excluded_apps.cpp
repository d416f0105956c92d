/*
 * Edits an excluded-application list in place, keeping entries trimmed and unique.
 */
#include "core/excluded_apps.h"

namespace vorozo {

bool addExcludedApp(QStringList &list, const QString &id)
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || list.contains(trimmed))
        return false;
    list.append(trimmed);
    return true;
}

bool removeExcludedApp(QStringList &list, const QString &id)
{
    // Compares id as given, without trimming it.
    return list.removeAll(id) > 0;
}

}  // namespace vorozo
