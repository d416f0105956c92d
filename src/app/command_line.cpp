#include "app/command_line.h"

#include "app/launch_settings.h"
#include "library/data_folder_check.h"

#include <QFileInfo>

namespace vorozo {

namespace {
struct Verb {
    const char *name;
    int (*run)(const QStringList &, QTextStream &, QTextStream &);
    const char *usage;
};

const Verb kVerbs[] = {
    {"list", runListVerb, "list [NAME]      print a menu file (default: common) as a tree"},
    {"import", runImportVerb,
     "import FILE... [--to NAME]\n"
     "                   add the records of files to the end of a menu file (default: common)"},
    {"export", runExportVerb,
     "export NAME PATH DIR\n"
     "                   write the export file of the record at PATH (such as 2/0) into DIR"},
    {"popup", runPopupVerb,
     "popup [--action BITS]\n"
     "                   pop up the running Vorozo's menu as a double tap would (BITS: 1 common,\n"
     "                   2 application, 4 recently, 8 history, 16 editor; default: the left Ctrl's)"},
    {"add", runAddVerb,
     "add [--to common|app] [TEXT|-]\n"
     "                   add a text at the end of common or of the front application's menu\n"
     "                   (-: standard input; no TEXT: the selected text)"},
    {"doctor", runDoctorVerb,
     "doctor [--wait SECONDS]\n"
     "                   show what Vorozo sees: session, input, front application, php, data"},
};

void printUsage(QTextStream &stream)
{
    stream << "usage: vorozo [VERB ...]\n"
              "  (no verb)        start Vorozo, or show the window of the one that runs\n";
    for (const Verb &verb : kVerbs)
        stream << "  " << verb.usage << "\n";
}
}  // namespace

CommandLineLibrary::CommandLineLibrary() : store([this] { return settings.dataDir; }), dataFolder(settings, store)
{
    loadSettingsForCommandLine(settings, dataFolder);
}

bool CommandLineLibrary::requireDataFolder(QTextStream &err) const
{
    const DataFolderCheck folder = checkDataFolder(dataFolder.path());
    if (folder.state == DataFolderCheck::Usable)
        return true;
    err << "vorozo: " << folder.problem << "\n";
    return false;
}

std::optional<Record> CommandLineLibrary::loadMenu(const QString &name, QTextStream &err)
{
    if (!requireDataFolder(err))
        return std::nullopt;
    std::optional<Record> root = store.loadMenuFile(name);
    if (!root) {
        if (!menuNameProblem(name).isEmpty())
            err << "vorozo: " << store.lastError() << "\n";
        else if (!QFileInfo::exists(store.menuFilePath(name)))
            err << "vorozo: there is no menu file '" << name << "' in " << dataFolder.path() << "\n";
        else
            err << "vorozo: cannot read " << store.lastError() << "\n";
    }
    return root;
}

bool isCommandLineVerb(const QStringList &args)
{
    return !args.isEmpty();
}

int runCommandLine(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString verb = args.value(0);
    if (verb == QLatin1String("help") || verb == QLatin1String("--help") || verb == QLatin1String("-h")) {
        printUsage(out);
        return 0;
    }
    for (const Verb &known : kVerbs) {
        if (verb == QLatin1String(known.name))
            return known.run(args.mid(1), out, err);
    }
    err << "vorozo: unknown verb '" << verb << "'\n";
    printUsage(err);
    return 2;
}

}  // namespace vorozo
