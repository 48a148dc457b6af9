#include "webview/HelperRestartLimit.h"

#include <gtest/gtest.h>

#include <vector>

using tamberlo::webview::HelperRestartLimit;

TEST (HelperRestartLimit, AllowsAtMostTheLimitWithinTheWindowAndAgainOnceOldRestartsLeaveIt)
{
    struct Ask
    {
        double atMs;
        bool allowed;
    };
    // Three restarts within any 60 s.
    const std::vector<Ask> asks{
        { 0.0, true },      { 10.0, true },     { 20.0, true },
        { 30.0, false },    // a fourth within the window; refusals are not counted
        { 59999.0, false }, // the first still counts until a full window has passed
        { 60000.0, true },  // ... and no longer then
        { 60005.0, false }, // 10, 20 and 60000 still count
        { 60010.0, true },  // 10 has left the window
        { 200000.0, true }, // after a long quiet spell
        { 200001.0, true }, { 200002.0, true }, { 200003.0, false },
    };
    HelperRestartLimit limit (3, 60000.0);
    for (const auto& ask : asks)
        EXPECT_EQ (limit.allow (ask.atMs), ask.allowed) << "at " << ask.atMs << " ms";
}
