#include "paste/script_process.h"

#include "core/child_environment.h"
#include "paste/php_warm_server.h"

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

// A run's child: a process started here, or one the warm PHP server forked.
class ScriptChild : public QObject {
public:
    // waitedOn: the caller blocks until the child ends, so a stopped child is
    // killed at once; the rest of its group still gets the grace.
    ScriptChild(qsizetype outputLimit, bool waitedOn, QObject *parent = nullptr)
        : QObject(parent), m_outputLimit(outputLimit), m_waitedOn(waitedOn)
    {
    }

    // Ends the run silently: onEnded is not called.
    ~ScriptChild() override
    {
        onEnded = nullptr;
        onFailedToStart = nullptr;
        if (m_process)
            m_process->disconnect(this);
        if (m_warm)
            m_warm->disconnect(this);
        if (running()) {
            endGroup();
            killChild();
            if (m_process)
                m_process->waitForFinished(kReapMs);
        }
    }

    // Hands the run to the warm server when it takes it, else starts the program.
    void begin(const QString &program, const QStringList &arguments, const WarmPhpRequest &warm)
    {
        if (warm.server)
            m_warm = warm.server->begin(warm.script, warm.scriptArguments, this);
        if (m_warm) {
            connect(m_warm, &WarmPhpRun::readyRead, this, &ScriptChild::drain);
            connect(m_warm, &WarmPhpRun::pidKnown, this, [this] {
                m_group = pid_t(m_warm->pid());
                if (m_forcedEnd) {  // stopped before the server had forked it
                    endGroup();
                    if (m_waitedOn)
                        killChild();
                }
            });
            connect(m_warm, &WarmPhpRun::ended, this, &ScriptChild::ended);
            return;
        }
        m_process = new QProcess(this);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setProcessEnvironment(childProgramEnvironment());
        m_process->setChildProcessModifier([] { ::setpgid(0, 0); });  // lead a process group
        connect(m_process, &QProcess::readyReadStandardOutput, this, &ScriptChild::drain);
        connect(m_process, &QProcess::readyReadStandardError, this, &ScriptChild::drain);
        connect(m_process, &QProcess::finished, this, &ScriptChild::ended);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && onFailedToStart)
                onFailedToStart(m_process->errorString());  // a crash is reported by finished
        });
        m_process->start(program, arguments);
        if (m_process->state() == QProcess::NotRunning)
            return;
        m_group = pid_t(m_process->processId());
        // The child makes its group before exec; making it here as well means
        // the group exists from now on, whichever of the two runs first. Once
        // the child has run exec, this fails and changes nothing.
        ::setpgid(m_group, m_group);
    }

    bool running() const
    {
        if (m_warm)
            return !m_warm->hasEnded() && m_warm->lostReason().isEmpty();
        return m_process && m_process->state() != QProcess::NotRunning;
    }

    // Waits at most ms for the end, reading the pipes meanwhile. False at
    // once for a child that failed to start.
    bool waitForEnd(int ms)
    {
        if (m_warm)
            return m_warm->waitForEnd(ms);
        return m_process->waitForFinished(ms);
    }

    QString startError() const { return m_process ? m_process->errorString() : QString(); }

    // Moves what the pipes delivered into our own buffers, up to the output
    // limit; past it, ends the run.
    void drain()
    {
        if (m_warm) {
            keep(m_output, m_warm->takeOutput());
            keep(m_errors, m_warm->takeErrors());
        } else {
            keep(m_output, m_process->readAllStandardOutput());
            keep(m_errors, m_process->readAllStandardError());
        }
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
        } else if (m_warm) {
            if (!m_warm->lostReason().isEmpty()) {
                result.end = ScriptOutcome::End::NotStarted;
                result.startError = m_warm->lostReason();
                return result;
            }
            result.end = m_warm->crashed() ? ScriptOutcome::End::Crashed : ScriptOutcome::End::Exited;
            result.exitCode = m_warm->exitCode();
        } else {
            result.end = m_process->exitStatus() == QProcess::CrashExit ? ScriptOutcome::End::Crashed
                                                                        : ScriptOutcome::End::Exited;
            result.exitCode = m_process->exitCode();
        }
        result.output = QString::fromUtf8(m_output);
        result.errors = QString::fromUtf8(m_errors);
        return result;
    }

    // Called from the event loop (or inside waitForEnd) when the child has ended.
    std::function<void()> onEnded;
    // Called when the program could not be started, possibly inside begin().
    std::function<void(const QString &why)> onFailedToStart;

private:
    void ended()
    {
        // What the script left running ends with it.
        endGroup();
        if (onEnded)
            onEnded();
    }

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
        if (m_groupEnded || m_group <= 0)
            return;  // ended already, or its pid is not known yet
        m_groupEnded = true;
        endProcessGroup(m_group);
    }

    void killChild()
    {
        const auto pid = static_cast<pid_t>(m_warm ? m_warm->pid() : m_process ? m_process->processId() : 0);
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }

    const qsizetype m_outputLimit;
    const bool m_waitedOn;
    QProcess *m_process = nullptr;
    WarmPhpRun *m_warm = nullptr;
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

// A group's number names no other group while one of its members lives, and
// once they are all gone the SIGKILL finds nothing.
void endProcessGroup(qint64 group)
{
    if (group <= 0 || ::kill(-pid_t(group), SIGTERM) != 0)
        return;  // nothing left in the group
    if (QCoreApplication *app = QCoreApplication::instance())
        QTimer::singleShot(kScriptGroupGraceMs, app, [group] { ::kill(-pid_t(group), SIGKILL); });
    else
        ::kill(-pid_t(group), SIGKILL);  // no event loop to wait on
}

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
                               qsizetype outputLimit, const WarmPhpRequest &warm)
{
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    ScriptChild child(outputLimit, true);
    child.begin(program, arguments, warm);
    // The pipes are read inside each wait, as data arrives.
    while (!child.waitForEnd(int(std::clamp<qint64>(deadline.remainingTime(), 0, kPollMs)))) {
        if (!child.running())
            return notStarted(child.startError());
        if (deadline.hasExpired())
            child.stop(ScriptOutcome::End::TimedOut);
        if (child.stopped()) {
            child.waitForEnd(kReapMs);
            break;
        }
    }
    return child.outcome(true);
}

void runScriptAsync(const QString &program, const QStringList &arguments, int timeoutMs, QObject *owner,
                    std::function<void(const ScriptOutcome &)> done, qsizetype outputLimit, bool keepCutOutput,
                    const WarmPhpRequest &warm)
{
    auto *child = new ScriptChild(outputLimit, false, owner);
    auto *bound = new QTimer(child);
    bound->setSingleShot(true);

    QObject::connect(bound, &QTimer::timeout, child, [child] { child->stop(ScriptOutcome::End::TimedOut); });
    child->onEnded = [child, bound, done, keepCutOutput] {
        bound->stop();
        child->deleteLater();
        done(child->outcome(keepCutOutput));
    };
    child->onFailedToStart = [child, bound, done](const QString &why) {
        bound->stop();
        // Some start failures are raised inside start(): answer from the
        // event loop all the same.
        QMetaObject::invokeMethod(
            child,
            [child, done, why] {
                child->deleteLater();
                done(notStarted(why));
            },
            Qt::QueuedConnection);
    };
    child->begin(program, arguments, warm);
    if (child->running())
        bound->start(qMax(0, timeoutMs));
}

}  // namespace vorozo
