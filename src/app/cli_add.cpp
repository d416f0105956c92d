// `vorozo add [--to common|app] [TEXT|-]`: adds a text record to the end of
// `common` or of the front application's menu file, as the desktop's
// services do elsewhere. The running Vorozo does it and shows the editor;
// without one, the files are changed directly.
#include "app/cli_add.h"

#include "app/command_line.h"
#include "platform/x11/x11_selection_reader.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cstdio>

namespace vorozo {

namespace {

constexpr int kReplyTimeoutMs = 5000;
// The owner of the PRIMARY selection gets this long to answer.
constexpr int kPrimaryTimeoutMs = 2000;

void printAddUsage(QTextStream &err)
{
    err << "usage: vorozo add [--to common|app] [TEXT|-]\n"
           "  adds TEXT (with -, standard input; with neither, the selected text: the X PRIMARY\n"
           "  selection) at the end of common (the default) or of the menu of the application\n"
           "  in front, which only the running Vorozo knows.\n";
}

struct AddArguments {
    AddTarget target = AddTarget::Common;
    std::optional<QString> text;  // none: "-" or nothing
    bool fromStdin = false;
};

std::optional<AddArguments> parseAddArguments(const QStringList &args, QTextStream &err)
{
    AddArguments parsed;
    QStringList texts;
    bool optionsOver = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        QString targetWord;
        if (optionsOver || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            texts << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsOver = true;
            continue;
        }
        if (arg == QLatin1String("--to") && i + 1 < args.size())
            targetWord = args[++i];
        else if (arg.startsWith(QLatin1String("--to=")))
            targetWord = arg.mid(5);
        else {
            err << "vorozo: "
                << (arg == QLatin1String("--to") ? QStringLiteral("--to needs common or app")
                                                 : QStringLiteral("unknown option ") + arg)
                << "\n";
            return std::nullopt;
        }
        const std::optional<AddTarget> target = parseAddTarget(targetWord);
        if (!target) {
            err << "vorozo: --to takes common or app, not '" << targetWord << "'\n";
            return std::nullopt;
        }
        parsed.target = *target;
    }
    if (texts.size() > 1) {
        err << "vorozo: give the text as one argument (quote it)\n";
        return std::nullopt;
    }
    if (!texts.isEmpty() && !optionsOver && texts.first() == QLatin1String("-"))
        parsed.fromStdin = true;
    else if (!texts.isEmpty())
        parsed.text = texts.first();
    return parsed;
}

std::optional<QString> readStandardInput(QString *error)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read standard input: %1").arg(in.errorString());
        return std::nullopt;
    }
    return QString::fromUtf8(in.readAll());
}

// The selected text of whatever application holds the PRIMARY selection,
// waiting at most kPrimaryTimeoutMs for it.
std::optional<QString> readPrimarySelection(QString *error)
{
    x11::SelectionReader reader(QString(), "PRIMARY");
    if (!reader.isOpen()) {
        *error = reader.error();
        return std::nullopt;
    }
    QEventLoop loop;
    std::shared_ptr<const QMimeData> contents;
    bool answered = false;
    reader.read(kPrimaryTimeoutMs, [&](std::shared_ptr<const QMimeData> mime) {
        contents = std::move(mime);
        answered = true;
        loop.quit();
    });
    if (!answered)
        loop.exec();
    if (!contents) {
        *error = QStringLiteral("the application holding the PRIMARY selection did not answer within %1 s")
                     .arg(kPrimaryTimeoutMs / 1000);
        return std::nullopt;
    }
    if (!contents->hasText() || contents->text().isEmpty()) {
        *error = QStringLiteral("no text is selected (the PRIMARY selection holds no text)");
        return std::nullopt;
    }
    return contents->text();
}

// True when the process named in the lock file still runs.
bool instanceAlive(const SingleInstance &instance)
{
    const qint64 pid = instance.lockHolderPid();
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

}  // namespace

std::optional<AddTarget> parseAddTarget(const QString &word)
{
    if (word == QLatin1String("common"))
        return AddTarget::Common;
    if (word == QLatin1String("app"))
        return AddTarget::App;
    return std::nullopt;
}

QString addTargetWord(AddTarget target)
{
    return target == AddTarget::Common ? QStringLiteral("common") : QStringLiteral("app");
}

QString addRequestLine(AddTarget target, const QString &text)
{
    return QStringLiteral("add %1 %2").arg(addTargetWord(target), encodeRequestText(text));
}

InstanceReply addRequest(const QString &args, const std::function<IntakeResult(AddTarget, const QString &)> &add)
{
    const std::optional<AddTarget> target = parseAddTarget(args.section(QLatin1Char(' '), 0, 0));
    if (!target)
        return InstanceReply::failure(QStringLiteral("add: the target must be common or app"));
    const IntakeResult result = add(*target, decodeRequestText(args.section(QLatin1Char(' '), 1)));
    return result.ok ? InstanceReply::success(result.message) : InstanceReply::failure(result.message);
}

int runAddVerb(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const std::optional<AddArguments> parsed = parseAddArguments(args, err);
    if (!parsed) {
        printAddUsage(err);
        return 2;
    }

    QString error;
    std::optional<QString> text = parsed->text;
    if (parsed->fromStdin) {
        text = readStandardInput(&error);
    } else if (!text) {
        text = readPrimarySelection(&error);
        if (!text)
            error = QStringLiteral("no text given, and the selected text cannot be read: %1; "
                                   "give TEXT, or - to read standard input")
                        .arg(error);
    }
    if (!text) {
        err << "vorozo: " << error << "\n";
        return 1;
    }
    if (text->isEmpty()) {
        err << "vorozo: the text is empty; nothing was added\n";
        return 1;
    }

    const SingleInstance instance;
    if (!instance.socketPath().isEmpty()) {
        const QString line = addRequestLine(parsed->target, *text);
        if (line.toUtf8().size() >= kMaxRequestBytes) {
            err << "vorozo: the text is too long to hand to the running Vorozo (at most " << kMaxRequestBytes
                << " bytes)\n";
            return 1;
        }
        const std::optional<InstanceReply> reply =
            sendInstanceRequest(instance.socketPath(), line, kReplyTimeoutMs, &error);
        if (reply) {
            if (!reply->ok) {
                err << "vorozo: nothing was added: " << reply->text << "\n";
                return 1;
            }
            out << reply->text << "\n";
            return 0;
        }
        if (instanceAlive(instance)) {
            // Changing the files behind a running copy's back could race its own saves.
            err << "vorozo: " << error << "\n";
            return 1;
        }
    }

    // No running copy: the files directly, without the editor.
    if (parsed->target == AddTarget::App) {
        err << "vorozo: --to app needs the running Vorozo, which knows the application in front; "
               "start it with `vorozo` first\n";
        return 1;
    }
    CommandLineLibrary library;
    ServicesIntake intake(library.store, {});
    const IntakeResult result = intake.serviceAddToCommon(*text);
    if (!result.ok) {
        err << "vorozo: nothing was added: " << result.message << "\n";
        return 1;
    }
    out << "Vorozo is not running: " << result.message << "\n";
    return 0;
}

}  // namespace vorozo
