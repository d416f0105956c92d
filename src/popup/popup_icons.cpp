#include "popup/popup_icons.h"

#include "library/record_icon.h"
#include "platform/desktop_entries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>

namespace vorozo {

namespace {

// An Icon= value: a path, or a theme name looked up in the theme and then in
// the pixmaps folders of the XDG data directories.
QIcon iconFromDesktopValue(const QString &value)
{
    if (value.isEmpty())
        return QIcon();
    if (QDir::isAbsolutePath(value))
        return QFileInfo::exists(value) ? QIcon(value) : QIcon();
    QIcon icon = QIcon::fromTheme(value);
    if (!icon.isNull())
        return icon;
    QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString &dir : dirs) {
        for (const char *suffix : {".png", ".svg", ".xpm"}) {
            const QString path = dir + QStringLiteral("/pixmaps/") + value + QLatin1String(suffix);
            if (QFileInfo::exists(path))
                return QIcon(path);
        }
    }
    return QIcon();
}

}  // namespace

QIcon menuFileIcon(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QIcon();
    if (path.endsWith(QLatin1String(".desktop"))) {
        if (const std::optional<DesktopEntry> entry = readDesktopEntry(path, QFileInfo(path).completeBaseName())) {
            const QIcon icon = iconFromDesktopValue(entry->icon);
            if (!icon.isNull())
                return icon;
        }
    }
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(path));
}

QIcon entryIcon(const PopupEntry &entry)
{
    switch (entry.icon) {
    case EntryIcon::None:
        return QIcon();
    case EntryIcon::Record: {
        // Icons chosen by type alone are the same for every entry: load each once.
        const RecordIconKind kind = recordIconKind(entry.record);
        if (kind == RecordIconKind::FileIcon)
            return recordIcon(entry.record);
        static QHash<int, QIcon> *byKind = [] {
            // Released with the application, while it can still free pixmaps.
            qAddPostRoutine([] { byKind->clear(); });
            return new QHash<int, QIcon>;
        }();
        auto it = byKind->find(int(kind));
        if (it == byKind->end())
            it = byKind->insert(int(kind), recordIcon(entry.record));
        return *it;
    }
    case EntryIcon::AppFile:
        return menuFileIcon(entry.record.data());
    }
    return QIcon();
}

}  // namespace vorozo
