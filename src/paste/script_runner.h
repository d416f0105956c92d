#pragma once
// Runs PHP and shell snippets: the title scripts of the popup (synchronously,
// returning the output) and chosen script entries (asynchronously, handing
// the output over for pasting when the script ends).
//
// A script sees the target application's selection as its first argument and
// the clipboard text as its second (argv[1] and argv[2] in PHP, $1 and $2 in
// the shell). Runs are bounded in time and in output (a title in kilobytes,
// a pasted text in megabytes). Standard error is captured and logged;
// interpreter messages in it that name a line ("on line ") are appended to
// the output, so that a PHP error reaches the user (and the error listing)
// whichever way php.ini sends its messages.
#include "core/php_version.h"
#include "library/record.h"
#include "paste/php_warm_server.h"
#include "paste/script_process.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorozo {

inline const QString kShPath = QStringLiteral("/bin/sh");
inline const QString kNoScript = QStringLiteral("no script");
inline constexpr int kTitleScriptTimeoutMs = 1000;
inline constexpr int kPasteScriptTimeoutMs = 10000;
// A title needs a line, not megabytes: a title script that writes more is
// ended, and its title is what it wrote up to this many bytes, cut on a
// character boundary. Pasting runs keep kScriptOutputLimit.
inline constexpr qsizetype kTitleScriptOutputLimit = 64 * 1024;
// The kernel takes at most 128 KiB per program argument, its final NUL
// included. A longer script is refused. A longer selection or clipboard text
// is cut to this size when the script reads it (the user is told), and
// handed over empty when it does not, so that a large clipboard never keeps
// a snippet from running.
inline constexpr qsizetype kScriptArgumentLimit = 128 * 1024 - 1;

// The longest start of the text whose UTF-8 form takes at most maxBytes,
// never ending inside a character.
QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes);

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    explicit ScriptRunner(QString phpPath = kPhpPath, QString shPath = kShPath);

    // The "-d" value of every PHP run: six php.ini lines joined by LF.
    static QString phpSettings();
    // php: -d <settings> -r <script>, then "--", the selection (or "") and
    // the clipboard, only when a clipboard text is given.
    static QStringList phpArguments(const QString &script, const std::optional<QString> &selection,
                                    const std::optional<QString> &clipboard);
    // sh: -c <script>, then likewise "--", selection, clipboard. The shell
    // takes "--" as $0, so the selection is $1 and the clipboard $2.
    static QStringList shArguments(const QString &script, const std::optional<QString> &selection,
                                   const std::optional<QString> &clipboard);
    // Whether a script entry with this Flag runs under the shell rather than PHP.
    static bool runsUnderShell(qint64 flag);
    // The text the PHP runner runs; none when there is none, or it is empty.
    static std::optional<QString> phpScriptText(const Record &record, bool paste);
    // The text the shell runner runs: DataMultiSel or Data of 5 or more
    // characters, else the Title.
    static std::optional<QString> shScriptText(const Record &record);

    // Which of the selection (argv[1]) and the clipboard (argv[2]) the script
    // text that phpScriptText() takes reads, as the record's flags tell.
    struct ArgumentUse {
        bool selection = false;
        bool clipboard = false;
    };
    static ArgumentUse argumentUse(const Record &record, bool paste);

    // paste = false: runs now and returns the output (or a short text saying
    // why there is none). A script over kScriptArgumentLimit bytes is refused
    // before anything is started, with a text that names it; a selection or
    // clipboard over it is cut or emptied (see kScriptArgumentLimit), a cut
    // told through `notice`. paste = true: starts the run and returns "";
    // pasteOutput or pasteFailed follows. "no script" without a script text,
    // "" without a record.
    QString runPhpScript(const std::optional<Record> &record, const std::optional<QString> &selection,
                         const std::optional<QString> &clipboard, bool paste);
    // A title script's run that does not block: `done` gets the title, as
    // runPhpScript with paste = false gives it, from the event loop. The run
    // belongs to `owner`: destroying the owner kills it, and `done` is then
    // not called.
    void startTitleScript(const Record &record, const std::optional<QString> &selection,
                          const std::optional<QString> &clipboard, QObject *owner,
                          std::function<void(const QString &title)> done);
    // The same with /bin/sh and the selection and clipboard as $1 and $2.
    // No flag tells whether a shell script reads $1 or $2: both count as read.
    QString runShellScript(const std::optional<Record> &record, const std::optional<QString> &selection,
                           const std::optional<QString> &clipboard, bool paste);

    // Keeps a PHP process ready from now on, so that PHP runs do not pay
    // PHP's start (see php_warm_server.h). Returns at once; until the
    // process is ready, and whenever it cannot take a run, PHP is started
    // for each run as before.
    void keepPhpWarm();
    PhpWarmServer &warmPhp() { return m_warmPhp; }

    int titleTimeoutMs = kTitleScriptTimeoutMs;  // bound of runs with paste = false
    int pasteTimeoutMs = kPasteScriptTimeoutMs;  // bound of runs with paste = true

    // The script text of the last pasting run started. Each run keeps its own
    // copy for its error listing, so overlapping runs never mix them up.
    const QString &lastScript() const { return m_lastScript; }

Q_SIGNALS:
    // The text to paste when a pasting run has ended: its output, or the
    // error listing built from it.
    void pasteOutput(const QString &text);
    // Why a pasting run gave nothing to paste (missing interpreter, timeout,
    // crash). May come before the starting call returns.
    void pasteFailed(const QString &why);
    // Something the user should know about a run that goes ahead: a text the
    // script reads was cut to fit in its argument.
    void notice(const QString &text);

private:
    // A PHP run made ready: the answer to give at once, the reason it is
    // refused, or what to start.
    struct PreparedRun {
        enum class Kind { Answer, Refuse, Run } kind = Kind::Run;
        QString text;  // the answer, or why the run is refused
        QString program;
        QStringList arguments;
        QString script;
        QString note;  // a text the script reads was cut
        bool php = false;
        QStringList scriptArguments;  // what a PHP script sees as $argv[1], $argv[2]...
    };
    PreparedRun preparePhpRun(const std::optional<Record> &record, const std::optional<QString> &selection,
                              const std::optional<QString> &clipboard, bool paste) const;
    // note: told through `notice` when the run goes ahead.
    QString run(const QString &program, const QStringList &arguments, const QString &script, bool paste,
                const QString &note = QString(), const WarmPhpRequest &warm = {});
    // The warm server's share of a prepared run: none for a shell run, or
    // before keepPhpWarm().
    WarmPhpRequest warmRequest(const PreparedRun &prepared);
    // Tells why nothing runs: returned (paste = false) or as pasteFailed.
    QString refuse(const QString &why, bool paste);
    // The selection and clipboard as they can be handed over, and what the
    // user is told of a cut ("" for none).
    struct FittedTexts {
        std::optional<QString> selection;
        std::optional<QString> clipboard;
        QString note;
    };
    static FittedTexts fitTexts(const std::optional<QString> &selection, const std::optional<QString> &clipboard,
                                ArgumentUse use);
    // Why the program cannot run; empty when it can.
    QString refusal(const QString &program) const;
    void finishScriptRun(const ScriptOutcome &outcome, const QString &script, int boundMs);

    QString m_phpPath;
    QString m_shPath;
    QString m_lastScript;
    PhpWarmServer m_warmPhp;
    bool m_keepPhpWarm = false;
    QObject m_runs;  // owns the pasting runs; its end kills them while the runner is still whole
};

}  // namespace vorozo
