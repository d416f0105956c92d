// `vorozo export NAME PATH DIR`: writes the export file of one record of a
// menu file into a folder, as dragging the row out of the editor does.
#include "app/command_line.h"
#include "library/export_file.h"

#include <QFileInfo>

namespace vorozo {

namespace {

// The record at a path such as "2/0" (positions as `vorozo list` shows
// them); none with the reason in *why.
std::optional<Record> recordAt(const Record &root, const QString &path, QString *why)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    Record current = root;
    QString walked;
    for (const QString &part : parts) {
        bool ok = false;
        const qlonglong position = part.toLongLong(&ok);
        if (!ok || position < 0 || part.startsWith(QLatin1Char('+')) || part.startsWith(QLatin1Char('-'))) {
            *why = QStringLiteral("'%1' is not a path of positions such as 2/0").arg(path);
            return std::nullopt;
        }
        const QList<Record> items = current.items();
        if (position >= items.size()) {
            const QString where =
                walked.isEmpty() ? QStringLiteral("the menu") : QStringLiteral("the record at ") + walked;
            *why = QStringLiteral("position %1 in '%2' is out of range: %3 has %4 %5")
                       .arg(part, path, where)
                       .arg(items.size())
                       .arg(items.size() == 1 ? QStringLiteral("record") : QStringLiteral("records"));
            return std::nullopt;
        }
        current = items[position];
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + part;
    }
    return current;
}

}  // namespace

int runExportVerb(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // No options: a PATH such as -1 is reported as a path.
    if (args.size() != 3)
        return usageError(err, "export",
                          QStringLiteral("give NAME, PATH and DIR, not %1 %2")
                              .arg(args.size())
                              .arg(QLatin1String(args.size() == 1 ? "argument" : "arguments")));
    const QString &name = args[0];
    const QString &path = args[1];
    const QFileInfo folder(args[2]);

    CommandLineLibrary library;
    const std::optional<Record> root = library.loadMenu(name, err);
    if (!root)
        return 1;
    QString why;
    const std::optional<Record> record = recordAt(*root, path, &why);
    if (!record) {
        err << "vorozo: " << why << "\n";
        return 1;
    }
    if (!folder.isDir()) {
        err << "vorozo: " << args[2] << (folder.exists() ? ": not a folder" : ": no such folder") << "\n";
        return 1;
    }

    const ExportResult result = writeExportFile(*record, folder.absoluteFilePath());
    if (result.status == ExportResult::Written) {
        out << result.footerText << "\n";
        return 0;
    }
    err << result.footerText << "\n";
    if (!result.error.isEmpty())
        err << "vorozo: " << result.error << "\n";
    return 1;
}

}  // namespace vorozo
