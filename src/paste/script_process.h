#pragma once
// One run of an interpreter as a child process, bounded in time.
//
// Standard output and standard error are read while the child runs, so a
// script that writes a lot never stalls on a full pipe. Standard input is
// the null device: a script that reads input sees its end at once instead of
// waiting for a terminal. The child leads its own process group, and a run
// that overruns its bound is ended with SIGKILL to the whole group, so that
// what the script started (a `sleep`, a pipeline) ends with it. A run that
// writes more than kScriptOutputLimit bytes is ended the same way, so that a
// runaway loop cannot fill memory.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorozo {

inline constexpr qsizetype kScriptOutputLimit = 64 * 1024 * 1024;

struct ScriptOutcome {
    enum class End {
        Exited,      // ended on its own, whatever its exit status
        Crashed,     // ended by a signal
        TimedOut,    // overran its bound and was killed
        TooLarge,    // wrote more than kScriptOutputLimit and was killed
        NotStarted,  // could not be started
    };
    End end = End::Exited;
    // Output of runs that ended on their own or crashed; empty otherwise.
    QString output;    // standard output, UTF-8; invalid bytes become U+FFFD
    QString errors;    // standard error, decoded the same way
    int exitCode = 0;  // the exit status, or the signal number of a crash
    QString startError;
};

// Runs the program and waits at most timeoutMs for it, without running the
// event loop.
ScriptOutcome runScriptAndWait(const QString &program, const QStringList &arguments, int timeoutMs);

// Starts the program and returns at once; `done` is called once, from the
// event loop, when the run ends, is killed at timeoutMs, or fails to start.
// The run belongs to `owner`: destroying the owner kills the run, and `done`
// is then not called.
void runScriptAsync(const QString &program, const QStringList &arguments, int timeoutMs, QObject *owner,
                    std::function<void(const ScriptOutcome &)> done);

}  // namespace vorozo
