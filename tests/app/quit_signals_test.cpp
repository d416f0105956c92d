// The signals that end a session reach the event loop as a request to quit,
// instead of ending the process on the spot.
#include "app/quit_signals.h"
#include "support/event_loop.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(QuitSignals, TermIntAndHupBecomeRequestsInTheEventLoop)
{
    QuitSignals signals;
    ASSERT_TRUE(signals.isInstalled());
    QList<int> requested;
    QObject::connect(&signals, &QuitSignals::quitRequested, [&](int number) { requested << number; });
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        requested.clear();
        ASSERT_EQ(::raise(number), 0);  // the process goes on
        EXPECT_TRUE(test::waitUntil([&] { return !requested.isEmpty(); }, 5000)) << number;
        EXPECT_EQ(requested, QList<int>{number});
    }
}

}  // namespace
