/*
 * Resolves what an entry's Data names and opens it, returning a message for the user on failure
 * and an empty string on success. openEntryTarget checks local paths for existence, passes desktop
 * entry files to launchDesktopEntry, and hands everything else to the given UrlOpener.
 * launchDesktopEntry either opens a Link's address through the same opener or builds and detaches
 * an Application's command, resolving its program against the child environment's PATH.
 */
#include "paste/entry_opener.h"

#include "core/child_environment.h"
#include "platform/desktop_entries.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace vorozo {

namespace {

// A target that names a local file: its absolute path; "" for an address.
QString localPath(const QString &target)
{
    // "~/notes.txt" becomes the home path followed by "/notes.txt", since mid(1) keeps the slash;
    // a scheme address or "~user" gives an empty string and is treated as an address.
    if (target.startsWith(QLatin1Char('/')))
        return target;
    if (target.startsWith(QLatin1String("~/")))
        return QDir::homePath() + target.mid(1);
    return {};
}

// The program as the child's PATH finds it; "" when it is not there.
QString findProgram(const QString &program, const QProcessEnvironment &environment, const QString &workingDirectory)
{
    // A name containing a slash is taken relative to the working directory and must be an
    // executable regular file; a bare name is searched along the child's PATH, not Vorozo's.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(QDir(workingDirectory).filePath(program));
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    const QStringList path = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return QStandardPaths::findExecutable(program, path);
}

QString cannotOpen(const QString &target)
{
    return QStringLiteral("%1 を開けませんでした（開けるアプリケーションが見つかりません）。").arg(target);
}

}  // namespace

QString openEntryTarget(const QString &target, const UrlOpener &openUrl)
{
    const QString path = localPath(target);
    // A local path that does not exist is reported here instead of being handed to the opener.
    if (!path.isEmpty() && !QFileInfo::exists(path))
        return QStringLiteral("%1 がありません。").arg(target);
    if (path.endsWith(QLatin1String(".desktop")) && QFileInfo(path).isFile())
        return launchDesktopEntry(path, openUrl);
    // A missing opener counts as a failure to open.
    return openUrl && openUrl(target) ? QString() : cannotOpen(target);
}

QString launchDesktopEntry(const QString &path, const UrlOpener &openUrl)
{
    const std::optional<DesktopEntry> entry = readDesktopEntryFile(path);
    if (!entry)
        return QStringLiteral("%1 はデスクトップエントリとして読めません。").arg(path);
    const QString name = entry->name.isEmpty() ? path : entry->name;
    if (entry->type == QLatin1String("Link")) {
        if (entry->url.isEmpty())
            return QStringLiteral("%1 には開くアドレス（URL）がありません。").arg(path);
        return openUrl && openUrl(entry->url) ? QString() : cannotOpen(entry->url);
    }
    if (entry->type != QLatin1String("Application"))
        return QStringLiteral("%1 は起動できるデスクトップエントリではありません（Type=%2）。").arg(path, entry->type);
    const std::optional<QStringList> command = execArguments(entry->exec, *entry);
    if (!command)
        return QStringLiteral("%1 の Exec を解釈できません: %2").arg(path, entry->exec);

    const QProcessEnvironment environment = childProgramEnvironment();
    // Without a Path line the application starts in the home folder, which must exist.
    const QString workingDirectory = entry->workingDirectory.isEmpty() ? QDir::homePath() : entry->workingDirectory;
    if (!QFileInfo(workingDirectory).isDir())
        return QStringLiteral("%1 を起動できません（作業フォルダ %2 がありません）。").arg(name, workingDirectory);
    const QString program = findProgram(command->first(), environment, workingDirectory);
    if (program.isEmpty())
        return QStringLiteral("%1 を起動できません（%2 が見つかりません）。").arg(name, command->first());
    QStringList arguments = command->mid(1);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    if (entry->terminal) {
        QString terminal;
        // The first emulator found, in list order, is used.
        for (const QString &candidate : kTerminalEmulators) {
            terminal = findProgram(candidate, environment, workingDirectory);
            if (!terminal.isEmpty())
                break;
        }
        if (terminal.isEmpty())
            return QStringLiteral("%1 は端末で動くアプリケーションですが、端末エミュレータ（%2）が見つかりません。")
                .arg(name, kTerminalEmulators.join(QStringLiteral("、")));
        // The terminal receives "-e", then the resolved program, then the Exec arguments; for Exec
        // "htop -d 5" under xterm the arguments are -e, htop's resolved path, -d and 5.
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("-e"));
        process.setProgram(terminal);
    } else {
        process.setProgram(program);
    }
    process.setArguments(arguments);
    // A detached start leaves the application in a session of its own: it
    // outlives Vorozo and never gets its terminal's signals.
    if (!process.startDetached())
        return QStringLiteral("%1 を起動できませんでした（%2）。").arg(name, process.errorString());
    return {};
}

}  // namespace vorozo
