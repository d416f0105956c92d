#pragma once
// Export files: one record written as a property list of its own, which
// another user can drop into their menus.
#include "library/record.h"

#include <QString>

namespace vorozo {

// Keys an export file adds to the record, and import removes again.
inline const QString kKeyExport = QStringLiteral("Export");
inline const QString kKeyExportGMT = QStringLiteral("ExportGMT");
inline const QString kKeyExportAuthor = QStringLiteral("ExportAuthor");
inline const QString kExportMark = QStringLiteral("vorozo");

// A title made safe as a file name: "/" and TAB become "_", CR and LF a
// blank, NUL "_"; "." and ".." become "_" and "__".
QString fileNameFilter(const QString &name);

// The file name (without folder) a record is exported under.
QString exportFileName(const Record &record);

struct ExportResult {
    enum Status { Written, Exists, Failed };
    Status status = Failed;
    QString path;        // the export file's full path
    QString footerText;  // the message the user sees
    QString error;       // why writing failed; empty otherwise
};

// Writes the record's export file into the folder. A file of the same name
// is never replaced: nothing is written then.
ExportResult writeExportFile(const Record &record, const QString &destinationFolder);

}  // namespace vorozo
