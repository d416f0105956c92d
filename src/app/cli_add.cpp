// `vorozo add [--to common|app] [TEXT|-]`: adds a text record to the end of
// `common` or of the front application's menu file, as the desktop's
// services do elsewhere. The running Vorozo does it and shows the editor;
// without one, the files are changed directly.
#include "app/cli_add.h"

#include "app/command_line.h"
#include "platform/x11/x11_selection_reader.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace vorozo {

namespace {

constexpr int kReplyTimeoutMs = 5000;
// A running copy that hung up without answering gets this long to be gone.
constexpr int kDyingWaitMs = 2000;
// The owner of the PRIMARY selection gets this long to answer.
constexpr int kPrimaryTimeoutMs = 2000;

struct AddArguments {
    AddTarget target = AddTarget::Common;
    std::optional<QString> text;  // none: "-" or nothing
    bool fromStdin = false;
};

// The arguments; none with the mistake in *mistake.
std::optional<AddArguments> parseAddArguments(const QStringList &args, QString *mistake)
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
            *mistake = arg == QLatin1String("--to") ? QStringLiteral("--to needs common or app")
                                                    : QStringLiteral("unknown option ") + arg;
            return std::nullopt;
        }
        const std::optional<AddTarget> target = parseAddTarget(targetWord);
        if (!target) {
            *mistake = QStringLiteral("--to takes common or app, not '%1'").arg(targetWord);
            return std::nullopt;
        }
        parsed.target = *target;
    }
    if (texts.size() > 1) {
        *mistake = QStringLiteral("give the text as one argument (quote it)");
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

// True when the process named in the lock file still runs; a dead one that
// its parent has not yet waited for (a zombie) does not.
bool instanceAlive(const SingleInstance &instance)
{
    const qint64 pid = instance.lockHolderPid();
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "PID (NAME) STATE ...": the name may hold anything, ')' included.
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    const char state = nameEnd >= 0 && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '?';
    return state != 'Z' && state != 'X';
}

// A copy that hung up without answering may have died on the request: its
// connection closes a moment before its process is gone.
bool instanceStaysAlive(const SingleInstance &instance)
{
    const QDeadlineTimer deadline(kDyingWaitMs);
    while (instanceAlive(instance)) {
        if (deadline.hasExpired())
            return true;
        QThread::msleep(20);
    }
    return false;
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

QString newAddRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isAddRequestId(const QString &word)
{
    constexpr qsizetype kMaxLength = 64;
    if (word.isEmpty() || word.size() > kMaxLength)
        return false;
    return std::all_of(word.cbegin(), word.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    });
}

namespace {
const QLatin1String kRequestIdPrefix("id=");
}

QString addRequestLine(AddTarget target, const QString &text, const QString &requestId)
{
    return QStringLiteral("add %1%2 %3 %4")
        .arg(kRequestIdPrefix, requestId, addTargetWord(target), encodeRequestText(text));
}

InstanceReply addRequest(const QString &args, const AddFunction &add)
{
    QString rest = args;
    QString requestId;
    // First, so that a running copy that knows no ids refuses the request
    // (its target word is wrong) rather than taking the id for the text.
    if (rest.startsWith(kRequestIdPrefix)) {
        requestId = rest.section(QLatin1Char(' '), 0, 0).mid(kRequestIdPrefix.size());
        if (!isAddRequestId(requestId))
            return InstanceReply::failure(QStringLiteral("add: the request id must be letters, digits and '-'"));
        rest = rest.section(QLatin1Char(' '), 1);
    }
    const std::optional<AddTarget> target = parseAddTarget(rest.section(QLatin1Char(' '), 0, 0));
    if (!target)
        return InstanceReply::failure(QStringLiteral("add: the target must be common or app"));
    const IntakeResult result = add(*target, decodeRequestText(rest.section(QLatin1Char(' '), 1)), requestId);
    return result.ok ? InstanceReply::success(result.message) : InstanceReply::failure(result.message);
}

int runAddVerb(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString mistake;
    const std::optional<AddArguments> parsed = parseAddArguments(args, &mistake);
    if (!parsed)
        return usageError(err, "add", mistake);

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

    const QString requestId = newAddRequestId();
    const SingleInstance instance;
    if (!instance.socketPath().isEmpty()) {
        const QString line = addRequestLine(parsed->target, *text, requestId);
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
        if (instanceStaysAlive(instance)) {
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
    // Under the same lock as the write: a running copy that saved the text
    // and died before answering has left the request's id in the file.
    const IntakeResult result = intake.serviceAddToCommon(*text, requestId);
    if (!result.ok) {
        err << "vorozo: nothing was added: " << result.message << "\n";
        return 1;
    }
    if (result.alreadyStored) {
        out << "Vorozo stopped before it answered, but it had added the text to " << result.savedTo
            << "; it was not added again\n";
        return 0;
    }
    out << "Vorozo is not running: " << result.message << "\n";
    return 0;
}

}  // namespace vorozo
