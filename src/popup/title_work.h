#pragma once
// The titles that title scripts give, computed off the popup's path. Each
// popup queues its title scripts here as it is built; at most `parallel`
// run at once. A menu that is about to open first finishes its own (so
// that no title is ever shown before its script has run); the rest run in
// the background once the popup shows, so that a submenu is usually ready
// before it is opened.
#include "library/record.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vorozo {

// Starts a title script's run and calls `done` with its title from the
// event loop. The run belongs to `owner`: destroying the owner ends it, and
// `done` is then not called.
using TitleScriptStarter =
    std::function<void(const Record &flaggedCopy, QObject *owner, std::function<void(const QString &title)> done)>;

class TitleWork : public QObject {
public:
    TitleWork(TitleScriptStarter starter, int parallel);
    ~TitleWork() override;

    // Queues a title; `apply` gets it once it is computed. Returns its number.
    int add(const Record &flaggedCopy, std::function<void(const QString &title)> apply);
    // Lets the queued titles run in the background, in the order they came.
    void startAll();
    // Runs the given titles ahead of the rest and returns once each is
    // applied, running the event loop without user input meanwhile. Every
    // run ends by its own time limit, so this returns.
    void finish(const QList<int> &numbers);
    // Drops what is queued and ends what runs: nothing is applied after this.
    void cancel();

    int runningCount() const { return m_running; }

private:
    struct Job {
        Record copy;
        std::function<void(const QString &)> apply;
        enum class State { Queued, Running, Done } state = State::Queued;
    };
    void startNext();
    void start(int number);
    void finished(int number, const QString &title);

    TitleScriptStarter m_starter;
    int m_parallel;
    bool m_background = false;
    int m_running = 0;
    QList<Job> m_jobs;
    std::unique_ptr<QObject> m_runs;  // owns the runs; replaced to end them
};

}  // namespace vorozo
