#include "popup/title_work.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace vorozo {

TitleWork::TitleWork(TitleScriptStarter starter, int parallel)
    : m_starter(std::move(starter)), m_parallel(std::max(1, parallel)), m_runs(std::make_unique<QObject>())
{
}

TitleWork::~TitleWork()
{
    cancel();
}

int TitleWork::add(const Record &flaggedCopy, std::function<void(const QString &title)> apply)
{
    m_jobs.append({flaggedCopy, std::move(apply)});
    if (m_background)  // an entry added to the open popup
        startNext();
    return int(m_jobs.size()) - 1;
}

void TitleWork::startAll()
{
    m_background = true;
    startNext();
}

void TitleWork::startNext()
{
    for (int i = 0; i < m_jobs.size() && m_running < m_parallel; ++i) {
        if (m_jobs[i].state == Job::State::Queued)
            start(i);
    }
}

void TitleWork::start(int number)
{
    Job &job = m_jobs[number];
    job.state = Job::State::Running;
    ++m_running;
    m_starter(job.copy, m_runs.get(), [this, number](const QString &title) { finished(number, title); });
}

void TitleWork::finished(int number, const QString &title)
{
    Job &job = m_jobs[number];
    if (job.state != Job::State::Running)
        return;
    job.state = Job::State::Done;
    --m_running;
    if (job.apply)
        job.apply(title);
    if (m_background)
        startNext();
}

void TitleWork::finish(const QList<int> &numbers)
{
    const auto waiting = [&] {
        return std::any_of(numbers.begin(), numbers.end(), [this](int n) {
            return n >= 0 && n < m_jobs.size() && m_jobs[n].state != Job::State::Done;
        });
    };
    QEventLoop loop;
    while (waiting()) {
        // The titles asked for go first, still within the bound on runs at once.
        for (int n : numbers) {
            if (n >= 0 && n < m_jobs.size() && m_jobs[n].state == Job::State::Queued && m_running < m_parallel)
                start(n);
        }
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

void TitleWork::cancel()
{
    for (Job &job : m_jobs) {
        job.state = Job::State::Done;
        job.apply = nullptr;
    }
    m_running = 0;
    m_runs = std::make_unique<QObject>();  // the old owner's end kills its runs
}

}  // namespace vorozo
