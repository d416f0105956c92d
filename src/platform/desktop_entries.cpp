#include "platform/desktop_entries.h"

#include <QStandardPaths>

namespace vorozo {

QString desktopEntryPath(const QString &desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return QString();
    const QString direct = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                  desktopId + QStringLiteral(".desktop"));
    if (!direct.isEmpty() || !desktopId.contains(QLatin1Char('-')))
        return direct;
    QString nested = desktopId;
    nested.replace(nested.indexOf(QLatin1Char('-')), 1, QLatin1Char('/'));
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, nested + QStringLiteral(".desktop"));
}

} // namespace vorozo
