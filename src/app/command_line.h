#pragma once
// The vorozo command line: verbs that work on the menu files directly.
#include <QStringList>
#include <QTextStream>

namespace vorozo {

// True when the arguments (without the program name) ask for a verb rather
// than for the resident program.
bool isCommandLineVerb(const QStringList &args);

// Runs a verb; returns the exit status. Output to out, errors to err.
int runCommandLine(const QStringList &args, QTextStream &out, QTextStream &err);

// `vorozo list [NAME]`.
int runListVerb(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace vorozo
