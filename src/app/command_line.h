#pragma once
// The vorozo command line: verbs that work on the menu files directly.
#include "app/data_folder.h"
#include "core/settings.h"
#include "library/menu_file_store.h"

#include <QStringList>
#include <QTextStream>

#include <optional>

namespace vorozo {

// True when the arguments (without the program name) ask for a verb rather
// than for the resident program.
bool isCommandLineVerb(const QStringList &args);

// Runs a verb, or answers --help and --version; returns the exit status:
// 0 done, 1 failed (the reason on err), 2 a usage error. Output to out,
// errors to err.
int runCommandLine(const QStringList &args, QTextStream &out, QTextStream &err);

// The exit status of a command line the verb cannot take.
inline constexpr int kUsageErrorStatus = 2;

// A usage error: one line on err that names the mistake and where the help
// is ("vorozo VERB: MISTAKE (see vorozo VERB --help)"); returns 2.
int usageError(QTextStream &err, const char *verb, const QString &mistake);

// The names of the verbs, in the order the help lists them.
QStringList commandLineVerbs();

// The verbs, one file each.
int runListVerb(const QStringList &args, QTextStream &out, QTextStream &err);    // cli_list.cpp
int runImportVerb(const QStringList &args, QTextStream &out, QTextStream &err);  // cli_import.cpp
int runExportVerb(const QStringList &args, QTextStream &out, QTextStream &err);  // cli_export.cpp
int runDoctorVerb(const QStringList &args, QTextStream &out, QTextStream &err);  // cli_doctor.cpp
int runPopupVerb(const QStringList &args, QTextStream &out, QTextStream &err);   // cli_popup.cpp
int runAddVerb(const QStringList &args, QTextStream &out, QTextStream &err);     // cli_add.cpp

// The settings and the menu files as a verb sees them: loaded as at launch,
// so that a first run seeds the data folder, but never written back later.
struct CommandLineLibrary {
    CommandLineLibrary();
    // False, with the reason on err, when the data folder is missing, is a
    // file or cannot be read.
    bool requireDataFolder(QTextStream &err) const;
    // A menu file's root; none, with the reason on err, when it is missing
    // or unreadable.
    std::optional<Record> loadMenu(const QString &name, QTextStream &err);
    // Reads a menu file into a visitor (MenuFileStore::visitMenuFile); false,
    // with the reason on err as loadMenu gives it, when it cannot be read.
    bool visitMenu(const QString &name, plist::ReadVisitor &visitor, QTextStream &err);

    Settings settings;
    MenuFileStore store;
    DataFolder dataFolder;

private:
    // Why a menu file could not be read, on err.
    void reportUnreadable(const QString &name, QTextStream &err) const;
};

}  // namespace vorozo
