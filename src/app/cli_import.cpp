// `vorozo import FILE... [--to NAME]`: adds the records of files to the end
// of a menu file, each file taken as if it had been dropped on the editor.
#include "app/command_line.h"
#include "library/pasteboard_import.h"

#include <QFileInfo>

namespace vorozo {

namespace {

QString counted(qsizetype n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

}  // namespace

int runImportVerb(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList files;
    QString name = kCommonName;
    bool optionsOver = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (optionsOver || !arg.startsWith(QLatin1String("--"))) {
            files << arg;
        } else if (arg == QLatin1String("--")) {
            optionsOver = true;
        } else if (arg == QLatin1String("--to") && i + 1 < args.size()) {
            name = args[++i];
        } else if (arg.startsWith(QLatin1String("--to="))) {
            name = arg.mid(5);
        } else {
            return usageError(err, "import",
                              arg == QLatin1String("--to") ? QStringLiteral("--to needs a menu name")
                                                           : QStringLiteral("unknown option ") + arg);
        }
    }
    if (name.isEmpty())
        return usageError(err, "import", QStringLiteral("--to needs a menu name"));
    if (files.isEmpty())
        return usageError(err, "import", QStringLiteral("give at least one FILE"));

    CommandLineLibrary library;
    if (!library.requireDataFolder(err))
        return 1;
    MenuFileStore &store = library.store;
    // Only a missing list file starts afresh; an unreadable one is left alone.
    auto loadTarget = [&]() -> std::optional<Record> {
        if (!QFileInfo::exists(store.menuFilePath(name))) {
            if (std::optional<Record> fresh = defaultListRoot(name))
                return fresh;
        }
        return library.loadMenu(name, err);
    };
    // A target that cannot take the records is reported before the files
    // are read; it is read again under the lock below.
    if (!loadTarget())
        return 1;

    // Each file is taken as a drop on the editor takes it, and all of them
    // or none: a file that gives nothing stops the import before anything
    // is saved, so that a rerun after the fix does not add the rest twice.
    ImportOptions options;
    options.plistDragDrop = library.settings.isOn(settingPlistDragDrop);
    options.dropped = true;
    QVariantList imported;
    bool allUsed = true;
    for (const QString &file : files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        QString why;
        const QList<Record> records = recordsFromMimeData(*mimeDataForFile(path), options, &why);
        if (records.isEmpty()) {
            err << "vorozo: " << (why.isEmpty() ? path + QStringLiteral(": nothing to add") : why) << "\n";
            allUsed = false;
            continue;
        }
        for (const Record &record : records)
            imported.append(record.toVariant());
    }
    if (!allUsed || imported.isEmpty()) {
        err << "vorozo: nothing was added to " << name << "\n";
        return 1;
    }

    // From the read to the save, so that what another writer adds in
    // between is not lost.
    const MenuFolderLock lock = store.lockForWriting();
    if (!lock.held()) {
        err << "vorozo: cannot save " << name << ": " << lock.error() << "\n";
        return 1;
    }
    std::optional<Record> root = loadTarget();
    if (!root)
        return 1;
    root->set(kKeyMenuItems, root->value(kKeyMenuItems).toList() + imported);
    // The store saves a root to the file its bundle id names: make that the
    // file it came from.
    if (root->bundleId() != name)
        root->set(kKeyBundleId, name);
    if (!store.plistSaveRootDic(root)) {
        err << "vorozo: cannot save " << name << ": " << store.lastError() << "\n";
        return 1;
    }
    out << counted(imported.size(), "record", "records") << " from " << counted(files.size(), "file", "files")
        << " added to " << name << "\n";
    return 0;
}

}  // namespace vorozo
