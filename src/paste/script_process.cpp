#include "paste/script_process.h"

#include "core/child_environment.h"

#include <QCoreApplication>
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
// How often a synchronous wait looks at its deadline.
constexpr int kPollMs = 50;

// Ends a process group without waiting: SIGTERM now, SIGKILL after the grace
// to whatever is left. A group's number names no other group while one of
// its members lives, and once they are all gone the SIGKILL finds nothing.
void endProcessGroup(pid_t group)
{
    if (group <= 0 || ::kill(-group, SIGTERM) != 0)
        return;  // nothing left in the group
    if (QCoreApplication *app = QCoreApplication::instance())
        QTimer::singleShot(kScriptGroupGraceMs, app, [group] { ::kill(-group, SIGKILL); });
    else
        ::kill(-group, SIGKILL);  // no event loop to wait on
}

class ScriptChild : public QProcess {
public:
    // waitedOn: the caller blocks until the child ends, so a stopped child is
    // killed at once; the rest of its group still gets the grace.
    ScriptChild(qsizetype outputLimit, bool waitedOn, QObject *parent = nullptr)
        : QProcess(parent), m_outputLimit(outputLimit), m_waitedOn(waitedOn)
    {
        setStandardInputFile(QProcess::nullDevice());
        setProcessEnvironment(childProgramEnvironment());
        setChildProcessModifier([] { ::setpgid(0, 0); });  // lead a process group
        connect(this, &QProcess::readyReadStandardOutput, this, &ScriptChild::drain);
        connect(this, &QProcess::readyReadStandardError, this, &ScriptChild::drain);
        // What the script left running ends with it.
        connect(this, &QProcess::finished, this, &ScriptChild::endGroup);
    }

    // Ends the run silently: no finished signal reaches the owner's callback.
    ~ScriptChild() override
    {
        disconnect();
        if (state() != NotRunning) {
            endGroup();
            killChild();
            waitForFinished(kReapMs);
        }
    }

    void begin(const QString &program, const QStringList &arguments)
    {
        start(program, arguments);
        if (state() == NotRunning)
            return;
        m_group = pid_t(processId());
        // The child makes its group before exec; making it here as well means
        // the group exists from now on, whichever of the two runs first. Once
        // the child has run exec, this fails and changes nothing.
        ::setpgid(m_group, m_group);
    }

    // Moves what the pipes delivered into our own buffers, up to the output
    // limit; past it, ends the run.
    void drain()
    {
        keep(m_output, readAllStandardOutput());
        keep(m_errors, readAllStandardError());
    }

    // Ends the run and remembers why, for its outcome.
    void stop(ScriptOutcome::End why)
    {
        if (m_forcedEnd)
            return;
        m_forcedEnd = why;
        endGroup();
        if (m_waitedOn)
            killChild();
    }

    bool stopped() const { return m_forcedEnd.has_value(); }

    // withCutOutput: a run ended at its output limit gives what it wrote up
    // to the limit.
    ScriptOutcome outcome(bool withCutOutput)
    {
        drain();
        ScriptOutcome result;
        if (m_forcedEnd) {
            result.end = *m_forcedEnd;
            if (*m_forcedEnd != ScriptOutcome::End::TooLarge || !withCutOutput)
                return result;
        } else {
            result.end = exitStatus() == CrashExit ? ScriptOutcome::End::Crashed : ScriptOutcome::End::Exited;
            result.exitCode = exitCode();
        }
        result.output = QString::fromUtf8(m_output);
        result.errors = QString::fromUtf8(m_errors);
        return result;
    }

private:
    void keep(QByteArray &buffer, const QByteArray &chunk)
    {
        if (m_forcedEnd || chunk.isEmpty())
            return;  // a run being ended: what it still writes is dropped
        const qsizetype room = m_outputLimit - m_output.size() - m_errors.size();
        if (chunk.size() <= room) {
            buffer += chunk;
            return;
        }
        buffer += chunk.first(room);
        cutAtCharacterBoundary(buffer, chunk.at(room));
        stop(ScriptOutcome::End::TooLarge);
    }

    void endGroup()
    {
        if (m_groupEnded)
            return;
        m_groupEnded = true;
        endProcessGroup(m_group);
    }

    void killChild()
    {
        const auto pid = static_cast<pid_t>(processId());
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }

    const qsizetype m_outputLimit;
    const bool m_waitedOn;
    pid_t m_group = 0;
    bool m_groupEnded = false;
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

void cutAtCharacterBoundary(QByteArray &text, char next)
{
    const auto continuesCharacter = [](char byte) { return (uchar(byte) & 0xC0) == 0x80; };
    if (!continuesCharacter(next))
        return;
    for (int i = 0; i < 3 && !text.isEmpty() && continuesCharacter(text.back()); ++i)
        text.chop(1);
    if (!text.isEmpty() && (uchar(text.back()) & 0xC0) == 0xC0)
        text.chop(1);
}

ScriptOutcome runScriptAndWait(const QString &program, const QStringList &arguments, int timeoutMs,
                               qsizetype outputLimit)
{
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    ScriptChild child(outputLimit, true);
    child.begin(program, arguments);
    // The pipes are read inside each wait, as data arrives.
    while (!child.waitForFinished(int(std::clamp<qint64>(deadline.remainingTime(), 0, kPollMs)))) {
        if (child.state() == QProcess::NotRunning)
            return notStarted(child.errorString());
        if (deadline.hasExpired())
            child.stop(ScriptOutcome::End::TimedOut);
        if (child.stopped()) {
            child.waitForFinished(kReapMs);
            break;
        }
    }
    return child.outcome(true);
}

void runScriptAsync(const QString &program, const QStringList &arguments, int timeoutMs, QObject *owner,
                    std::function<void(const ScriptOutcome &)> done, qsizetype outputLimit, bool keepCutOutput)
{
    auto *child = new ScriptChild(outputLimit, false, owner);
    auto *bound = new QTimer(child);
    bound->setSingleShot(true);

    QObject::connect(bound, &QTimer::timeout, child, [child] { child->stop(ScriptOutcome::End::TimedOut); });
    QObject::connect(child, &QProcess::finished, child, [child, bound, done, keepCutOutput] {
        bound->stop();
        child->deleteLater();
        done(child->outcome(keepCutOutput));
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
    child->begin(program, arguments);
    if (child->state() != QProcess::NotRunning)
        bound->start(qMax(0, timeoutMs));
}

}  // namespace vorozo
