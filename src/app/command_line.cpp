/*
 * Runs the command line. A fixed table of verbs links each name to its run function and its help
 * texts. runCommandLine looks at the first argument to choose between help, the version and a
 * verb. A verb's help is printed before the verb runs, so a verb's own parser never sees a --help
 * that comes before "--". CommandLineLibrary gives each verb the settings, the menu file store and
 * the data folder. It checks the folder before every read and words the error when a menu file
 * cannot be read.
 */
#include "app/command_line.h"

#include "app/launch_settings.h"
#include "library/data_folder_check.h"

#include <QFileInfo>

namespace vorozo {

namespace {

// One row per verb. run gets only the arguments after the verb's name, together with the two
// streams, and returns the exit status.
struct Verb {
    const char *name;
    int (*run)(const QStringList &, QTextStream &, QTextStream &);
    const char *synopsis;  // after "vorozo "
    const char *summary;   // one line, for the list of verbs
    const char *help;      // what `vorozo VERB --help` adds: the arguments and every option
};

// The order here is the order of the help listing and of commandLineVerbs. findVerb returns the
// first row whose name matches, so a repeated name would never reach its later row.
const Verb kVerbs[] = {
    {"popup", runPopupVerb, "popup [--action BITS]", "pop up the running Vorozo's menu as a double tap would",
     "The running Vorozo pops up its menu at the pointer, as a double tap would. Bind it\n"
     "to a desktop shortcut where double taps cannot be seen (Wayland).\n"
     "\n"
     "  --action BITS    the menus to pop up, added together: 1 common, 2 the application's,\n"
     "                   4 recently, 8 history, 16 the editor instead; decimal or 0x hex,\n"
     "                   1 to 31 (default: what a double tap of the left Ctrl opens)\n"},
    {"add", runAddVerb, "add [--to common|app] [TEXT|-]", "add a text at the end of a menu",
     "Adds TEXT at the end of common or of the menu of the application in front. The\n"
     "running Vorozo then shows it in its editor; without one, the file is changed directly.\n"
     "\n"
     "  TEXT             the text to add; - reads standard input; without it, the selected\n"
     "                   text (the X PRIMARY selection)\n"
     "  --to common|app  the menu: common (the default), or the application in front's,\n"
     "                   which only the running Vorozo knows\n"
     "  --               what follows is the text, even when it starts with -\n"},
    {"list", runListVerb, "list [NAME]", "print a menu file as a tree",
     "Prints a menu file as a tree: each record's position (such as 2/0, as export takes\n"
     "it), its kind and its title.\n"
     "\n"
     "  NAME             the menu file (default: common)\n"},
    {"import", runImportVerb, "import FILE... [--to NAME]", "add the records of files to the end of a menu file",
     "Adds the records of files to the end of a menu file, each file taken as a drop on\n"
     "the editor would take it: export files (.plist), old menu files (.vorozox),\n"
     "applications (.desktop), any other file as a file record.\n"
     "\n"
     "  FILE...          the files to add\n"
     "  --to NAME        the menu file (default: common)\n"
     "  --               what follows are files, even when they start with --\n"},
    {"export", runExportVerb, "export NAME PATH DIR", "write the export file of one record into a folder",
     "Writes the export file of one record into a folder, as dragging its row out of the\n"
     "editor does; an existing file is never replaced.\n"
     "\n"
     "  NAME             the menu file\n"
     "  PATH             the record's position, as list shows it (such as 2/0)\n"
     "  DIR              the folder to write into\n"},
    {"doctor", runDoctorVerb, "doctor [--wait SECONDS]", "show what Vorozo sees of this session",
     "Shows what Vorozo sees: the session, whether it can watch the keyboard and type,\n"
     "the application in front, php, and the data folder.\n"
     "\n"
     "  --wait SECONDS   wait before looking at the application in front, so that you can\n"
     "                   focus it\n"},
};

// printVerbHelp appends this to every verb's help, which is why the help texts in the table leave
// it out.
constexpr const char *kHelpOption = "  -h, --help       show this help\n";

void printUsage(QTextStream &stream)
{
    stream << "usage: vorozo [VERB [ARGUMENT...]]\n"
              "\n"
              "Without a verb, starts Vorozo, or shows the window of the one that runs.\n"
              "\n"
              "verbs:\n";
    // leftJustified(32) pads each synopsis with spaces so the summaries line up. For example,
    // "import FILE... [--to NAME]" has 26 characters and gets 6 spaces. A longer synopsis is not
    // cut; it pushes its summary to the right.
    for (const Verb &verb : kVerbs)
        stream << "  " << QString::fromLatin1(verb.synopsis).leftJustified(32) << verb.summary << "\n";
    stream << "\n"
              "options:\n"
              "  -h, --help       show this help; vorozo VERB --help shows a verb's arguments\n"
              "  --version        print the version\n"
              "\n"
              "exit status: 0 done; 1 failed, the reason on standard error; 2 a usage error.\n";
}

void printVerbHelp(const Verb &verb, QTextStream &stream)
{
    stream << "usage: vorozo " << verb.synopsis << "\n\n" << verb.help << kHelpOption;
}

// The comparison is exact and case-sensitive. An empty name, such as args.value(1) when there is
// no second argument, matches no row and gives nullptr.
const Verb *findVerb(const QString &name)
{
    for (const Verb &verb : kVerbs) {
        if (name == QLatin1String(verb.name))
            return &verb;
    }
    return nullptr;
}

bool isHelpOption(const QString &arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

// A verb's arguments ask for its help when --help comes before any "--".
bool asksForHelp(const QStringList &args)
{
    for (const QString &arg : args) {
        // Stopping at "--" lets a text such as "--help" reach add or import as data. "add --
        // --help" runs add, while "add --help --" prints add's help.
        if (arg == QLatin1String("--"))
            return false;
        if (isHelpOption(arg))
            return true;
    }
    return false;
}

}  // namespace

int usageError(QTextStream &err, const char *verb, const QString &mistake)
{
    err << "vorozo " << verb << ": " << mistake << " (see vorozo " << verb << " --help)\n";
    // Returns the status so that a verb can end with return usageError(...).
    return kUsageErrorStatus;
}

QStringList commandLineVerbs()
{
    QStringList names;
    for (const Verb &verb : kVerbs)
        names << QString::fromLatin1(verb.name);
    return names;
}

// Members are built in declaration order, so settings exists before store and dataFolder take
// references to it. The store's lambda reads settings.dataDir on every call, so it follows any
// later change of the location.
CommandLineLibrary::CommandLineLibrary() : store([this] { return settings.dataDir; }), dataFolder(settings, store)
{
    loadSettingsForCommandLine(settings, dataFolder);
}

bool CommandLineLibrary::requireDataFolder(QTextStream &err) const
{
    // Any state other than Usable fails, and the checker's own problem text is passed on
    // unchanged.
    const DataFolderCheck folder = checkDataFolder(dataFolder.path());
    if (folder.state == DataFolderCheck::Usable)
        return true;
    err << "vorozo: " << folder.problem << "\n";
    return false;
}

std::optional<Record> CommandLineLibrary::loadMenu(const QString &name, QTextStream &err)
{
    // The folder is checked first, so a missing data folder is reported as such and not as an
    // unreadable menu file.
    if (!requireDataFolder(err))
        return std::nullopt;
    std::optional<Record> root = store.loadMenuFile(name);
    if (!root)
        reportUnreadable(name, err);
    return root;
}

bool CommandLineLibrary::visitMenu(const QString &name, plist::ReadVisitor &visitor, QTextStream &err)
{
    if (!requireDataFolder(err))
        return false;
    if (store.visitMenuFile(name, visitor))
        return true;
    reportUnreadable(name, err);
    return false;
}

void CommandLineLibrary::reportUnreadable(const QString &name, QTextStream &err) const
{
    // The name is checked first, so a name that menuNameProblem rejects is reported with the
    // store's error rather than as a missing file. After that come a missing file and then any
    // other read failure.
    if (!menuNameProblem(name).isEmpty())
        err << "vorozo: " << store.lastError() << "\n";
    else if (!QFileInfo::exists(store.menuFilePath(name)))
        err << "vorozo: there is no menu file '" << name << "' in " << dataFolder.path() << "\n";
    else
        err << "vorozo: cannot read " << store.lastError() << "\n";
}

bool isCommandLineVerb(const QStringList &args)
{
    // Any argument at all counts, including --version and unknown options; runCommandLine answers
    // the ones it does not know with a usage error.
    return !args.isEmpty();
}

int runCommandLine(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // value() returns an empty string past the end of the list instead of reading out of range.
    const QString first = args.value(0);
    if (isHelpOption(first) || first == QLatin1String("help")) {
        // "vorozo help VERB" and "vorozo --help VERB" are "vorozo VERB --help".
        if (const Verb *verb = findVerb(args.value(1))) {
            printVerbHelp(*verb, out);
            return 0;
        }
        if (args.size() > 1) {
            err << "vorozo: unknown verb '" << args[1] << "' (see vorozo --help)\n";
            return kUsageErrorStatus;
        }
        printUsage(out);
        return 0;
    }
    if (first == QLatin1String("--version")) {
        out << "vorozo " << VOROZO_VERSION << "\n";
        return 0;
    }
    if (const Verb *verb = findVerb(first)) {
        // Only the arguments after the verb's name are checked and passed on.
        if (asksForHelp(args.mid(1))) {
            printVerbHelp(*verb, out);
            return 0;
        }
        return verb->run(args.mid(1), out, err);
    }
    // A first argument that starts with a dash is named as an option, anything else as a verb.
    if (first.startsWith(QLatin1Char('-')))
        err << "vorozo: unknown option " << first << " (see vorozo --help)\n";
    else
        err << "vorozo: unknown verb '" << first << "' (see vorozo --help)\n";
    return kUsageErrorStatus;
}

}  // namespace vorozo
