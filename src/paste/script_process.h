#pragma once
// One run of an interpreter as a child process, bounded in time and in
// output.
//
// Standard output and standard error are read as data arrives, so a script
// that writes a lot never stalls on a full pipe. Standard input is the null
// device: a script that reads input sees its end at once instead of waiting
// for a terminal. The child gets the environment Vorozo received
// (childProgramEnvironment), not the variables Vorozo set for itself.
//
// The child leads its own process group, and when the run ends, however it
// ends, the group is ended: SIGTERM at once, so that what the script left
// running may clean up, then SIGKILL after kScriptGroupGraceMs to whatever
// is left. A script's background processes thus end with it; a program meant
// to outlive the script must start a session of its own (setsid). A run that
// overruns its bound, or writes more than its output limit, is ended the
// same way, so that a runaway loop can neither hang its caller nor fill
// memory. The SIGKILL after the grace is sent from the application's event
// loop, so no caller ever waits for it.
//
// A PHP run may be handed to the warm PHP server (php_warm_server.h)
// instead, which forks the child from a PHP that has already started;
// everything above holds for such a run as well, and its outcome is the one
// a plain start gives. When the server cannot take the run, the program is
// started as usual.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorozo {

class PhpWarmServer;

// Cuts UTF-8 text that is to be followed by the byte `next`: when `next`
// continues a character, the part of that character at the end goes too.
void cutAtCharacterBoundary(QByteArray &text, char next);

// The output limit of runScriptAsync.
inline constexpr qsizetype kScriptOutputLimit = 64 * 1024 * 1024;
inline constexpr int kScriptGroupGraceMs = 500;

struct ScriptOutcome {
    enum class End {
        Exited,      // ended on its own, whatever its exit status
        Crashed,     // ended by a signal
        TimedOut,    // overran its bound and was killed
        TooLarge,    // wrote more than its output limit and was killed
        NotStarted,  // could not be started
    };
    End end = End::Exited;
    // Output of runs that ended on their own or crashed. Of a run that wrote
    // too much, runScriptAndWait gives what came before the limit, cut on a
    // character boundary; runScriptAsync gives nothing. Empty otherwise.
    QString output;    // standard output, UTF-8; invalid bytes become U+FFFD
    QString errors;    // standard error, decoded the same way
    int exitCode = 0;  // the exit status, or the signal number of a crash
    QString startError;
};

// A PHP run the warm server may take in place of starting the program: the
// script, and what it sees as $argv[1], $argv[2]...
struct WarmPhpRequest {
    PhpWarmServer *server = nullptr;  // none: the program is started
    QString script;
    QStringList scriptArguments;
};

// Ends a process group without waiting: SIGTERM now, SIGKILL after the
// grace to whatever is left.
void endProcessGroup(qint64 group);

// Runs the program and waits at most timeoutMs for it, without running the
// event loop. More than outputLimit bytes of standard output and standard
// error together end the run. The caller waits for the child itself, never
// for the grace of what the child left running.
ScriptOutcome runScriptAndWait(const QString &program, const QStringList &arguments, int timeoutMs,
                               qsizetype outputLimit, const WarmPhpRequest &warm = {});

// Starts the program and returns at once; `done` is called once, from the
// event loop, when the run ends, is killed at timeoutMs or past outputLimit
// bytes of output, or fails to start. With keepCutOutput, a run ended at the
// limit gives what it wrote up to it, as runScriptAndWait does. The run
// belongs to `owner`: destroying the owner kills the run, and `done` is then
// not called.
void runScriptAsync(const QString &program, const QStringList &arguments, int timeoutMs, QObject *owner,
                    std::function<void(const ScriptOutcome &)> done, qsizetype outputLimit = kScriptOutputLimit,
                    bool keepCutOutput = false, const WarmPhpRequest &warm = {});

}  // namespace vorozo
