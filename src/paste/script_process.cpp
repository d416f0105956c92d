#include "paste/script_process.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace vorozo {

namespace {

// How long a killed child may take to be reaped.
constexpr int kReapMs = 3000;
// How often a synchronous wait looks at the output gathered so far.
constexpr int kPollMs = 50;

class ScriptChild : public QProcess {
public:
    explicit ScriptChild(QObject *parent = nullptr) : QProcess(parent)
    {
        setStandardInputFile(QProcess::nullDevice());
        setChildProcessModifier([] { ::setpgid(0, 0); });  // lead a process group
    }

    // Ends the run silently: no finished signal reaches the owner's callback.
    ~ScriptChild() override
    {
        disconnect();
        if (state() != NotRunning) {
            killGroup();
            waitForFinished(kReapMs);
        }
    }

    // Moves what the pipes delivered into our own buffers; past the output
    // limit, kills the run.
    void drain()
    {
        m_output += readAllStandardOutput();
        m_errors += readAllStandardError();
        if (m_output.size() + m_errors.size() > kScriptOutputLimit)
            stop(ScriptOutcome::End::TooLarge);
    }

    // Kills the run and remembers why, for its outcome.
    void stop(ScriptOutcome::End why)
    {
        if (!m_forcedEnd)
            m_forcedEnd = why;
        killGroup();
    }

    bool stopped() const { return m_forcedEnd.has_value(); }

    ScriptOutcome outcome()
    {
        ScriptOutcome result;
        if (m_forcedEnd) {
            result.end = *m_forcedEnd;
            return result;
        }
        drain();
        result.end = exitStatus() == CrashExit ? ScriptOutcome::End::Crashed : ScriptOutcome::End::Exited;
        result.exitCode = exitCode();
        result.output = QString::fromUtf8(m_output);
        result.errors = QString::fromUtf8(m_errors);
        return result;
    }

private:
    void killGroup()
    {
        const auto pid = static_cast<pid_t>(processId());
        if (pid <= 0)
            return;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);  // in case the child never got its own group
    }

    QByteArray m_output;
    QByteArray m_errors;
    std::optional<ScriptOutcome::End> m_forcedEnd;
};

ScriptOutcome notStarted(const QString &why)
{
    ScriptOutcome result;
    result.end = ScriptOutcome::End::NotStarted;
    result.startError = why;
    return result;
}

}  // namespace

ScriptOutcome runScriptAndWait(const QString &program, const QStringList &arguments, int timeoutMs)
{
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    ScriptChild child;
    child.start(program, arguments);
    // Each wait also reads both pipes as data arrives.
    while (!child.waitForFinished(int(std::clamp<qint64>(deadline.remainingTime(), 0, kPollMs)))) {
        if (child.state() == QProcess::NotRunning)
            return notStarted(child.errorString());
        child.drain();
        if (!child.stopped() && deadline.hasExpired())
            child.stop(ScriptOutcome::End::TimedOut);
        if (child.stopped()) {
            child.waitForFinished(kReapMs);
            break;
        }
    }
    return child.outcome();
}

void runScriptAsync(const QString &program, const QStringList &arguments, int timeoutMs, QObject *owner,
                    std::function<void(const ScriptOutcome &)> done)
{
    auto *child = new ScriptChild(owner);
    auto *bound = new QTimer(child);
    bound->setSingleShot(true);

    QObject::connect(bound, &QTimer::timeout, child, [child] { child->stop(ScriptOutcome::End::TimedOut); });
    QObject::connect(child, &QProcess::readyReadStandardOutput, child, [child] { child->drain(); });
    QObject::connect(child, &QProcess::readyReadStandardError, child, [child] { child->drain(); });
    QObject::connect(child, &QProcess::finished, child, [child, bound, done] {
        bound->stop();
        child->deleteLater();
        done(child->outcome());
    });
    QObject::connect(child, &QProcess::errorOccurred, child, [child, bound, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;  // a crash is reported by finished
        bound->stop();
        // Some start failures are raised inside start(): answer from the
        // event loop all the same.
        QMetaObject::invokeMethod(
            child,
            [child, done, why = child->errorString()] {
                child->deleteLater();
                done(notStarted(why));
            },
            Qt::QueuedConnection);
    });
    child->start(program, arguments);
    if (child->state() != QProcess::NotRunning)
        bound->start(qMax(0, timeoutMs));
}

}  // namespace vorozo
