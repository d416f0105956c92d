/*
 * Maps a record's type to an icon kind and then to an icon. Text, script, shell and address
 * records use bundled resources, while folders, multi-document entries and the warning sign use
 * theme icons with style fallbacks. Every other type shows the file icon of the path in Data, or
 * the warning sign when that path is empty or missing.
 */
#include "library/record_icon.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>

namespace vorozo {

RecordIconKind recordIconKind(const Record &record)
{
    switch (record.type()) {
    case kTypeText:
        return RecordIconKind::TextItem;
    case kTypeScript:
        return RecordIconKind::Php;
    case kTypeShell:
        return RecordIconKind::Shell;
    case kTypeFolder:
        return RecordIconKind::Folder;
    case kTypeMultipleDocuments:
        return RecordIconKind::MultipleDocuments;
    case kTypeUrl:
        return RecordIconKind::Url;
    default:
        break;
    }
    const QString path = record.data();
    return !path.isEmpty() && QFileInfo::exists(path) ? RecordIconKind::FileIcon : RecordIconKind::Caution;
}

// The desktop theme's icon comes first; the style's standard pixmap is used only when the theme
// has none.
static QIcon themed(const char *name, QStyle::StandardPixmap fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull())
        return icon;
    // Without an application style the result is a null icon.
    return QApplication::style() ? QApplication::style()->standardIcon(fallback) : QIcon();
}

QIcon recordIcon(const Record &record)
{
    switch (recordIconKind(record)) {
    case RecordIconKind::TextItem:
        return QIcon(QStringLiteral(":/icons/texItem.png"));
    case RecordIconKind::Php:
        return QIcon(QStringLiteral(":/icons/php.png"));
    case RecordIconKind::Shell:
        return QIcon(QStringLiteral(":/icons/sh.png"));
    case RecordIconKind::Url:
        return QIcon(QStringLiteral(":/icons/url.png"));
    case RecordIconKind::Folder:
        return themed("folder", QStyle::SP_DirIcon);
    case RecordIconKind::MultipleDocuments:
        return themed("edit-copy", QStyle::SP_FileDialogDetailedView);
    case RecordIconKind::Caution:
        return themed("dialog-warning", QStyle::SP_MessageBoxWarning);
    case RecordIconKind::FileIcon:
        break;
    }
    // One provider is created on first use and shared by every later file-icon lookup.
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(record.data()));
}

}  // namespace vorozo
