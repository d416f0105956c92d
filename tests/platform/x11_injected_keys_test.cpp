// Which key events the monitor takes for Vorozo's own: those the injector
// noted, each once, in order, and only for a while.
#include "platform/x11/x11_injected_keys.h"

#include <gtest/gtest.h>

using vorozo::x11::InjectedKeys;

namespace {

TEST(InjectedKeys, EachPostedEventIsClaimedOnceInItsOrder)
{
    InjectedKeys keys;
    // Ctrl+C as the injector posts it: 37 is Control, 54 is C.
    keys.posted(37, true, 0);
    keys.posted(54, true, 0);
    keys.posted(54, false, 0);
    keys.posted(37, false, 0);

    EXPECT_TRUE(keys.claim(37, true, 5));
    EXPECT_TRUE(keys.claim(54, true, 5));
    EXPECT_FALSE(keys.claim(54, true, 5)) << "claimed twice";
    EXPECT_FALSE(keys.claim(24, true, 5)) << "a key never posted";
    EXPECT_TRUE(keys.claim(54, false, 6));
    EXPECT_TRUE(keys.claim(37, false, 6));
    EXPECT_FALSE(keys.claim(37, false, 6));
}

TEST(InjectedKeys, ALaterMatchDropsWhatNeverCameBack)
{
    InjectedKeys keys;
    keys.posted(54, true, 0);
    keys.posted(55, true, 0);
    EXPECT_TRUE(keys.claim(55, true, 1));
    EXPECT_FALSE(keys.claim(54, true, 2));
}

TEST(InjectedKeys, AnEventNotSeenInTimeIsForgotten)
{
    InjectedKeys keys;
    keys.posted(54, true, 1000);
    EXPECT_FALSE(keys.claim(54, true, 1000 + InjectedKeys::kClaimWindowMs + 1));
    keys.posted(54, true, 5000);
    EXPECT_TRUE(keys.claim(54, true, 5000 + InjectedKeys::kClaimWindowMs));
}

TEST(InjectedKeys, TheNewestAreKeptWhenTooManyWait)
{
    InjectedKeys keys;
    for (int i = 0; i < 200; ++i)
        keys.posted(std::uint8_t(i), true, 0);
    EXPECT_FALSE(keys.claim(0, true, 1));
    EXPECT_TRUE(keys.claim(199, true, 1));
}

}  // namespace
