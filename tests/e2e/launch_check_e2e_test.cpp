// The launch check on an X server that takes no synthetic keystrokes: the
// real program says at start that it cannot paste.
#include "e2e/running_vorozo.h"

#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

TEST(LaunchCheckE2E, AServerWithoutXtestIsToldAtStart)
{
    if (!XSession::shared())
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession withoutXtest({QStringLiteral("-extension"), QStringLiteral("XTEST")});
    ASSERT_TRUE(withoutXtest.isRunning()) << withoutXtest.error().toStdString();

    RunningVorozo vorozo(withoutXtest, {});
    ASSERT_TRUE(vorozo.waitForLog(QLatin1String(logline::kLaunchCheck), 20000)) << vorozo.log().toStdString();
    EXPECT_TRUE(vorozo.waitForLog(QLatin1String(logline::kPasteAlert), 2000)) << vorozo.log().toStdString();
}

}  // namespace
