/*
 * Derives an export file name from a record's title, then writes the record with the export marks
 * and the UTC time added. A file already at that path, even a dangling link, stops the write. The
 * status, path, error and the user's footer text come back together in ExportResult.
 */
#include "library/export_file.h"

#include "library/plist.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace vorozo {

namespace {
// Titles are cut to this many UTF-16 units when they are longer.
constexpr qsizetype kExportNameLength = 32;
}  // namespace

QString fileNameFilter(const QString &name)
{
    // Only the exact names "." and ".." are special; "..." passes through unchanged.
    if (name == QLatin1String("."))
        return QStringLiteral("_");
    if (name == QLatin1String(".."))
        return QStringLiteral("__");
    QString out = name;
    // Each UTF-16 unit is replaced in place, so the length never changes.
    for (QChar &c : out) {
        switch (c.unicode()) {
        case '/':
        case '\t':
        case 0:
            c = u'_';
            break;
        case '\n':
        case '\r':
            c = u' ';
            break;
        default:
            break;
        }
    }
    return out;
}

QString exportFileName(const Record &record)
{
    QString name = record.title();
    if (name.size() > kExportNameLength) {
        // For a 40-unit title whose 32nd unit is a high surrogate, truncation leaves 32 units and
        // the chop leaves 31.
        name.truncate(kExportNameLength);
        // Never leave half of a surrogate pair: it has no encoding in a file name.
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    if (name.isEmpty())
        name = QStringLiteral("non title");
    return fileNameFilter(name) + QStringLiteral(".plist");
}

ExportResult writeExportFile(const Record &record, const QString &destinationFolder)
{
    ExportResult result;
    result.path = QDir(destinationFolder).filePath(exportFileName(record));

    const QFileInfo existing(result.path);
    // isSymLink also catches a link whose target is missing, for which exists() is false, so no
    // file is written through such a link.
    if (existing.exists() || existing.isSymLink()) {
        result.status = ExportResult::Exists;
        result.footerText =
            QStringLiteral("書き出しをキャンセルしました %1 同名のファイルがあります。").arg(result.path);
        return result;
    }

    Record exported = record;
    exported.set(kKeyExport, kExportMark);
    exported.set(kKeyExportGMT, QDateTime::currentDateTimeUtc());
    if (plist::writeFile(result.path, exported.toVariant(), &result.error)) {
        result.status = ExportResult::Written;
        result.footerText = QStringLiteral("書き出しました %1").arg(result.path);
    } else {
        result.status = ExportResult::Failed;
        // A failed write with no reason from plist::writeFile still gets an error text naming the
        // path.
        if (result.error.isEmpty())
            result.error = QStringLiteral("%1: cannot be written").arg(result.path);
        result.footerText = QStringLiteral("書き出しエラー %1 ").arg(result.path);
    }
    return result;
}

}  // namespace vorozo
