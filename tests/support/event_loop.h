#pragma once
// Waiting in tests without blocking Qt: the event loop keeps running, so
// timers, child processes and clipboard answers are delivered meanwhile.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace vorozo::test {

// Runs the event loop until the condition holds or the time is up; returns
// the condition's last value.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Runs the event loop for a while.
inline void spinEventLoop(int ms)
{
    waitUntil([] { return false; }, ms);
}

}  // namespace vorozo::test
