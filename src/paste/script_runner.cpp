/*
 * Turns a record plus the selection and clipboard texts into an interpreter command line and runs
 * it, either waiting for a title or starting a pasting run that reports back through signals.
 * preparePhpRun picks the script text, refuses one too long for a single program argument, chooses
 * the shell or PHP, and fits the texts into arguments. run and startTitleScript then check that
 * the program file is executable before anything starts. A pasting run keeps its own copy of the
 * script and ends in finishScriptRun, which pastes only the output of a run that exited on its
 * own. The warm PHP server is offered only PHP runs, and only after keepPhpWarm().
 */
#include "paste/script_runner.h"

#include "paste/php_error_listing.h"

#include <QDebug>
#include <QFileInfo>

namespace vorozo {

namespace {

// Any standard error text containing this marker is shown to the user along with standard output,
// not only logged.
const QString kLineMarker = QStringLiteral("on line ");

// The arguments after the script: the selection and the clipboard, behind a
// "--", only when there is a clipboard text.
QStringList textArguments(const std::optional<QString> &selection, const std::optional<QString> &clipboard)
{
    // Without a clipboard text nothing follows the script, even when a selection is given. With
    // one, a missing selection still keeps its slot as "", so the clipboard is always the second
    // text after "--".
    if (!clipboard)
        return {};
    return {QStringLiteral("--"), selection.value_or(QString()), *clipboard};
}

// What the user sees of a finished run: standard output, plus the
// interpreter's messages that name a line. The rest of standard error goes
// to the log.
QString visibleOutput(const ScriptOutcome &outcome)
{
    // Standard error is logged whenever it is not empty, but it is added to the visible text only
    // when it contains kLineMarker, and then whole, after the output.
    if (outcome.errors.isEmpty())
        return outcome.output;
    qWarning().noquote() << "script stderr:" << outcome.errors.trimmed();
    return outcome.errors.contains(kLineMarker) ? outcome.output + outcome.errors : outcome.output;
}

// An output limit as the user reads it.
QString sizeText(qsizetype bytes)
{
    constexpr qsizetype kMiB = 1024 * 1024;
    // kScriptArgumentLimit + 1 = 131072 gives "128 KB" and kTitleScriptOutputLimit = 65536 gives
    // "64 KB". Integer division rounds down.
    return bytes >= kMiB ? QStringLiteral("%1 MB").arg(bytes / kMiB) : QStringLiteral("%1 KB").arg(bytes / 1024);
}

// Why a run gave no output to use; empty for a run that ended on its own.
QString problemText(const ScriptOutcome &outcome, int boundMs, qsizetype outputLimit)
{
    switch (outcome.end) {
    case ScriptOutcome::End::Exited:
        return {};
    case ScriptOutcome::End::NotStarted:
        return QStringLiteral("スクリプトを起動できませんでした: %1").arg(outcome.startError);
    case ScriptOutcome::End::TimedOut:
        // The bound is shown in seconds with its fraction, so 1000 ms reads as 1 and 2500 ms as
        // 2.5.
        return QStringLiteral("⏱ スクリプトが%1秒以内に終わりませんでした").arg(QString::number(boundMs / 1000.0));
    case ScriptOutcome::End::TooLarge:
        return QStringLiteral("⚠ スクリプトの出力が大きすぎます（%1 超）").arg(sizeText(outputLimit));
    case ScriptOutcome::End::Crashed:
        return QStringLiteral("⚠ スクリプトが異常終了しました（シグナル %1）").arg(outcome.exitCode);
    }
    // Reached only for an End value outside the cases above.
    return {};
}

// The title a title script's run gives. A crashed title script still shows
// what it wrote before the crash, and one that wrote too much what it wrote
// up to the title cap.
QString titleOf(const ScriptOutcome &outcome, int boundMs)
{
    const QString output = visibleOutput(outcome);
    // A run that exited gives its output even when that is empty. Any other end gives its partial
    // output if there is some, and the problem text only when there is none.
    if (outcome.end == ScriptOutcome::End::Exited || !output.isEmpty())
        return output;
    return problemText(outcome, boundMs, kTitleScriptOutputLimit);
}

// With kScriptArgumentLimit = 131071: 131072 units or more never fit; 43690 units or fewer (at
// most 131070 bytes) always fit; anything in between, such as 50000 units, is converted to UTF-8
// and its bytes counted.
bool fitsInArgument(const QString &text)
{
    // Each UTF-16 unit takes a byte at least and three at most: only a text
    // in between needs a count (and a clipboard of megabytes is never
    // converted for nothing).
    if (text.size() > kScriptArgumentLimit)
        return false;
    if (text.size() * 3 <= kScriptArgumentLimit)
        return true;
    return QStringView(text).toUtf8().size() <= kScriptArgumentLimit;
}

// Why the script cannot be handed to the program; empty when it can.
QString oversizedScript(const QString &script)
{
    if (fitsInArgument(script))
        return {};
    // The limit is stated as 128 KB, the kernel's per-argument size, because the final NUL takes
    // the remaining byte.
    return QStringLiteral("⚠ スクリプトが長すぎて実行できません（%1 超）").arg(sizeText(kScriptArgumentLimit + 1));
}

}  // namespace

QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes)
{
    // The same bound as in fitsInArgument: at three bytes per UTF-16 unit at most, a text this
    // short cannot exceed maxBytes, so it is returned without converting it.
    if (text.size() * 3 <= maxBytes)
        return text;
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return text;
    // The byte just past the cut is passed along as well, so the head can be cut back to the last
    // complete character, as the header promises.
    QByteArray head = utf8.first(maxBytes);
    cutAtCharacterBoundary(head, utf8.at(maxBytes));
    return QString::fromUtf8(head);
}

// m_warmPhp is built from m_phpPath, which works because m_phpPath is declared, and so
// initialized, before m_warmPhp.
ScriptRunner::ScriptRunner(QString phpPath, QString shPath)
    : m_phpPath(std::move(phpPath)), m_shPath(std::move(shPath)),
      m_warmPhp(m_phpPath, {QStringLiteral("-d"), phpSettings()})
{
}

void ScriptRunner::keepPhpWarm()
{
    // The flag is set before start() so that warmRequest() offers runs to the server from now on;
    // until the server is ready, the header says, runs start PHP as before.
    m_keepPhpWarm = true;
    m_warmPhp.start();
}

WarmPhpRequest ScriptRunner::warmRequest(const PreparedRun &prepared)
{
    // Answer and Refuse runs never reach this, and a shell run has php unset, so only a PHP run
    // can get the server.
    if (!m_keepPhpWarm || !prepared.php)
        return {};
    return {&m_warmPhp, prepared.script, prepared.scriptArguments};
}

QString ScriptRunner::phpSettings()
{
    // All six settings travel as a single "-d" value, joined by LF, so every PHP run gets the same
    // two arguments before "-r".
    return QStringList{
        QStringLiteral("mbstring.input_encoding=pass"),     QStringLiteral("mbstring.output_encoding=pass"),
        QStringLiteral("mbstring.language=japanese"),       QStringLiteral("default_charset=UTF-8"),
        QStringLiteral("mbstring.internal_encoding=UTF-8"), QStringLiteral("date.timezone=Asia/Tokyo"),
    }
        .join(QLatin1Char('\n'));
}

QStringList ScriptRunner::phpArguments(const QString &script, const std::optional<QString> &selection,
                                       const std::optional<QString> &clipboard)
{
    return QStringList{QStringLiteral("-d"), phpSettings(), QStringLiteral("-r"), script}
           + textArguments(selection, clipboard);
}

QStringList ScriptRunner::shArguments(const QString &script, const std::optional<QString> &selection,
                                      const std::optional<QString> &clipboard)
{
    return QStringList{QStringLiteral("-c"), script} + textArguments(selection, clipboard);
}

bool ScriptRunner::runsUnderShell(qint64 flag)
{
    // A flag of 0 runs under PHP, and so does any flag with kFlagPrints set; any other nonzero
    // flag runs under the shell.
    return flag != 0 && !(flag & kFlagPrints);
}

std::optional<QString> ScriptRunner::phpScriptText(const Record &record, bool paste)
{
    std::optional<QString> text;
    // A pasting run prefers Data, using DataMultiSel over it when that is not empty, and takes the
    // Title only from a record without a Data key. Otherwise the script flag bits decide, with the
    // title script checked first.
    if (paste) {
        if (record.has(kKeyData)) {
            const QString multi = record.value(kKeyDataMultiSel).toString();
            text = multi.isEmpty() ? record.data() : multi;
        } else if (record.has(kKeyTitle)) {
            text = record.title();
        }
    } else {
        const qint64 flag = record.flag();
        if ((flag & kFlagTitleScript) && record.has(kKeyTitle))
            text = record.title();
        else if ((flag & kFlagBodyScript) && record.has(kKeyData))
            text = record.data();
    }
    // An empty script would print nothing and paste nothing over the selection.
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> ScriptRunner::shScriptText(const Record &record)
{
    // With this threshold, a Data of "ls" (two characters) is passed over for the Title, while "ls
    // -l" (five) runs.
    constexpr qsizetype kMinimum = 5;
    const QString multi = record.value(kKeyDataMultiSel).toString();
    if (multi.size() >= kMinimum)
        return multi;
    if (record.data().size() >= kMinimum)
        return record.data();
    // A record with only short texts and an empty Title has nothing to run.
    if (record.title().isEmpty())
        return std::nullopt;
    return record.title();
}

ScriptRunner::ArgumentUse ScriptRunner::argumentUse(const Record &record, bool paste)
{
    // The same choice of text as phpScriptText(), and the bits found in it.
    const qint64 flag = record.flag();
    // In paste mode a record without Data runs its Title, so the title bits apply even when there
    // is no Title and phpScriptText() gives nothing.
    const bool runsTitle = paste ? !record.has(kKeyData) : (flag & kFlagTitleScript) && record.has(kKeyTitle);
    if (runsTitle)
        return {bool(flag & kFlagTitleArg1), bool(flag & kFlagTitleArg2)};
    return {bool(flag & kFlagBodyArg1), bool(flag & kFlagBodyArg2)};
}

ScriptRunner::FittedTexts ScriptRunner::fitTexts(const std::optional<QString> &selection,
                                                 const std::optional<QString> &clipboard, ArgumentUse use)
{
    QStringList cut;
    // A text that fits passes unchanged, and so does an absent one. A text too long that the
    // script does not read becomes "" rather than absent, so the clipboard keeps its second slot.
    // A text too long that it reads is cut to the limit and named for the note.
    const auto fit = [&cut](const std::optional<QString> &text, bool read, const QString &what) {
        if (!text || fitsInArgument(*text))
            return text;
        if (!read)
            return std::optional<QString>(QString());
        cut << what;
        return std::optional<QString>(cutToUtf8Bytes(*text, kScriptArgumentLimit));
    };
    // The selection is fitted first, so the note names it before the clipboard when both are cut.
    FittedTexts fitted{fit(selection, use.selection, QStringLiteral("選択テキスト")),
                       fit(clipboard, use.clipboard, QStringLiteral("クリップボードのテキスト")), QString()};
    // (131071 + 1) / 1024 = 128, so the note says 128KB, the same size that oversizedScript
    // reports.
    const QString size = QStringLiteral("%1KB").arg((kScriptArgumentLimit + 1) / 1024);
    if (cut.size() == 1)
        fitted.note = QStringLiteral("%1が長すぎるため、先頭の%2だけをスクリプトに渡しました。").arg(cut[0], size);
    else if (cut.size() == 2)
        fitted.note = QStringLiteral("%1と%2が長すぎるため、それぞれ先頭の%3だけをスクリプトに渡しました。")
                          .arg(cut[0], cut[1], size);
    return fitted;
}

ScriptRunner::PreparedRun ScriptRunner::preparePhpRun(const std::optional<Record> &record,
                                                      const std::optional<QString> &selection,
                                                      const std::optional<QString> &clipboard, bool paste) const
{
    PreparedRun prepared;
    // No record gives an Answer with empty text, the "" the header promises for that case.
    if (!record) {
        prepared.kind = PreparedRun::Kind::Answer;
        return prepared;
    }
    const std::optional<QString> script = phpScriptText(*record, paste);
    if (!script) {
        prepared.kind = PreparedRun::Kind::Answer;
        prepared.text = kNoScript;
        return prepared;
    }
    // A script that fits is later handed to "-r" or "-c" whole; one that does not is refused
    // before any program is checked or started.
    if (const QString why = oversizedScript(*script); !why.isEmpty()) {
        prepared.kind = PreparedRun::Kind::Refuse;
        prepared.text = why;
        return prepared;
    }
    prepared.script = *script;
    // A shell entry gets no selection or clipboard arguments from this runner.
    if (runsUnderShell(record->flag())) {
        prepared.program = m_shPath;
        prepared.arguments = shArguments(*script, std::nullopt, std::nullopt);
    } else if (!clipboard) {  // neither text is handed over
        prepared.program = m_phpPath;
        prepared.arguments = phpArguments(*script, std::nullopt, std::nullopt);
        prepared.php = true;
    } else {
        // texts.clipboard is always present here, because fit keeps a present clipboard present,
        // which is what makes the dereference below valid.
        const FittedTexts texts = fitTexts(selection, clipboard, argumentUse(*record, paste));
        prepared.program = m_phpPath;
        prepared.arguments = phpArguments(*script, texts.selection, texts.clipboard);
        prepared.note = texts.note;
        prepared.php = true;
        // Only this branch fills scriptArguments, so the warm server gets argv texts only when a
        // clipboard text was given, matching the command line.
        prepared.scriptArguments = {texts.selection.value_or(QString()), *texts.clipboard};
    }
    return prepared;
}

QString ScriptRunner::runPhpScript(const std::optional<Record> &record, const std::optional<QString> &selection,
                                   const std::optional<QString> &clipboard, bool paste)
{
    const PreparedRun prepared = preparePhpRun(record, selection, clipboard, paste);
    switch (prepared.kind) {
    case PreparedRun::Kind::Answer:
        return prepared.text;
    case PreparedRun::Kind::Refuse:
        // In paste mode refuse emits pasteFailed and returns "", so a refusal looks to the caller
        // like a started run.
        return refuse(prepared.text, paste);
    case PreparedRun::Kind::Run:
        break;
    }
    // The note goes along unannounced; run emits it only once the program passes its executable
    // check.
    return run(prepared.program, prepared.arguments, prepared.script, paste, prepared.note, warmRequest(prepared));
}

void ScriptRunner::startTitleScript(const Record &record, const std::optional<QString> &selection,
                                    const std::optional<QString> &clipboard, QObject *owner,
                                    std::function<void(const QString &title)> done)
{
    PreparedRun prepared = preparePhpRun(record, selection, clipboard, false);
    if (prepared.kind == PreparedRun::Kind::Run) {
        // The program's executable check is done here, because this path calls runScriptAsync
        // directly and never goes through run().
        if (QString why = refusal(prepared.program); !why.isEmpty()) {
            prepared.kind = PreparedRun::Kind::Refuse;
            prepared.text = std::move(why);
        }
    }
    // Answers and refusals reach done through a queued call on owner, so done never runs before
    // startTitleScript returns.
    if (prepared.kind != PreparedRun::Kind::Run) {
        // Answered from the event loop all the same, as a run would be.
        QMetaObject::invokeMethod(
            owner, [done, text = prepared.text] { done(text); }, Qt::QueuedConnection);
        return;
    }
    if (!prepared.note.isEmpty())
        Q_EMIT notice(prepared.note);
    runScriptAsync(
        prepared.program, prepared.arguments, titleTimeoutMs, owner,
        [done, bound = titleTimeoutMs](const ScriptOutcome &outcome) { done(titleOf(outcome, bound)); },
        kTitleScriptOutputLimit, true, warmRequest(prepared));
}

QString ScriptRunner::runShellScript(const std::optional<Record> &record, const std::optional<QString> &selection,
                                     const std::optional<QString> &clipboard, bool paste)
{
    if (!record)
        return kNoScript;
    // Unlike preparePhpRun, a missing script here returns kNoScript even without a record.
    const std::optional<QString> script = shScriptText(*record);
    if (!script)
        return kNoScript;
    if (const QString why = oversizedScript(*script); !why.isEmpty())
        return refuse(why, paste);
    if (!clipboard)  // neither text is handed over
        return run(m_shPath, shArguments(*script, std::nullopt, std::nullopt), *script, paste);
    // The texts count as read, so a text too long is always cut and reported, never emptied.
    const FittedTexts texts = fitTexts(selection, clipboard, {true, true});
    return run(m_shPath, shArguments(*script, texts.selection, texts.clipboard), *script, paste, texts.note);
}

QString ScriptRunner::refusal(const QString &program) const
{
    const QFileInfo file(program);
    // isExecutable() is false for a missing file as well; exists() below tells the two cases apart
    // for the message.
    if (file.isExecutable())
        return {};
    // The PHP-specific message is chosen only when the program is exactly the configured PHP path.
    const QString what = program == m_phpPath
                             ? QStringLiteral("PHP スニペットを実行できません（php-cli をインストールしてください）")
                             : QStringLiteral("シェルスニペットを実行できません");
    return file.exists() ? QStringLiteral("%1 は実行できないファイルです。%2").arg(program, what)
                         : QStringLiteral("%1 がありません。%2").arg(program, what);
}

QString ScriptRunner::run(const QString &program, const QStringList &arguments, const QString &script, bool paste,
                          const QString &note, const WarmPhpRequest &warm)
{
    if (const QString why = refusal(program); !why.isEmpty())
        return refuse(why, paste);
    if (!note.isEmpty())
        Q_EMIT notice(note);

    if (paste) {
        // Only the latest pasting run is recorded here; each run's lambda captures its own copy of
        // the script, so an earlier run still lists its errors against its own text.
        m_lastScript = script;
        // Runs are owned by m_runs, so destroying the runner ends pending runs while its members
        // still exist.
        runScriptAsync(
            program, arguments, pasteTimeoutMs, &m_runs,
            [this, script, bound = pasteTimeoutMs](const ScriptOutcome &outcome) {
                finishScriptRun(outcome, script, bound);
            },
            kScriptOutputLimit, false, warm);
        return {};
    }

    // A run without paste blocks until the program ends, bounded by titleTimeoutMs and the title
    // output limit, and its outcome is turned into a title.
    return titleOf(runScriptAndWait(program, arguments, titleTimeoutMs, kTitleScriptOutputLimit, warm), titleTimeoutMs);
}

QString ScriptRunner::refuse(const QString &why, bool paste)
{
    // Without paste the reason is returned as the text itself, so a caller cannot tell it from
    // script output.
    if (!paste)
        return why;
    Q_EMIT pasteFailed(why);
    return {};
}

void ScriptRunner::finishScriptRun(const ScriptOutcome &outcome, const QString &script, int boundMs)
{
    const QString output = visibleOutput(outcome);
    // Only a run that ended on its own is pasted: a partial output must not
    // replace the user's selection.
    if (outcome.end != ScriptOutcome::End::Exited) {
        // The problem text is built with the pasting output limit, so a run that wrote too much
        // names that limit.
        Q_EMIT pasteFailed(problemText(outcome, boundMs, kScriptOutputLimit) + QStringLiteral("（貼り付けなし）"));
        return;
    }
    // When phpErrorLineNumber gives a non-empty listing for the output, that listing is pasted
    // instead of the raw output.
    const QString listing = phpErrorLineNumber(output, script);
    Q_EMIT pasteOutput(listing.isEmpty() ? output : listing);
}

}  // namespace vorozo
