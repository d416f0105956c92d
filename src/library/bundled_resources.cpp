/*
 * Reads the default menus and the templates from the Qt resource tree as property lists and turns
 * each into a Record. Both lookups share one reader, which logs a resource that is present but
 * unusable.
 */
#include "library/bundled_resources.h"

#include "library/plist.h"

#include <QFile>
#include <QLoggingCategory>

namespace vorozo {

Q_LOGGING_CATEGORY(lcResources, "vorozo.resources")

QStringList seedBundleIds()
{
    // Two browsers, Vorozo itself, a text editor, the file manager and a
    // mail client.
    return {QStringLiteral("firefox-esr"),     QStringLiteral("org.mozilla.firefox"), kOwnBundleId,
            QStringLiteral("org.gnome.gedit"), QStringLiteral("org.gnome.Nautilus"),  QStringLiteral("thunderbird")};
}

static std::optional<Record> readResourceRecord(const QString &path)
{
    // A missing resource gives none without a warning. Only a file that fails to parse, or whose
    // top level Record::fromVariant refuses, is logged, with the reader's error text.
    if (!QFile::exists(path))
        return std::nullopt;
    const plist::ReadResult result = plist::readFile(path);
    std::optional<Record> record = result.ok() ? Record::fromVariant(result.value) : std::nullopt;
    if (!record)
        qCWarning(lcResources).noquote() << "unusable resource" << path << result.error;
    return record;
}

std::optional<Record> defaultMenuResource(const QString &name)
{
    return readResourceRecord(QStringLiteral(":/menus/%1.plist").arg(name));
}

std::optional<Record> templateResource(const QString &name)
{
    return readResourceRecord(QStringLiteral(":/templates/%1.plist").arg(name));
}

}  // namespace vorozo
