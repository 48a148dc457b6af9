#pragma once

#include <deque>

namespace tamberlo::webview
{

/// How often a web view may bring its helper back: at most `maxRestarts` restarts within any
/// `windowMs`. A helper that keeps dying (a page that takes it down each time it loads, a broken
/// installation) is then left down instead of being started again and again.
class HelperRestartLimit
{
public:
    HelperRestartLimit (int maxRestartsToAllow, double windowMsToUse) noexcept
        : maxRestarts (maxRestartsToAllow), windowMs (windowMsToUse)
    {
    }

    /// Asks for one restart at `nowMs` (a monotonic clock, milliseconds, never decreasing). True,
    /// and the restart is counted, when fewer than `maxRestarts` restarts were counted in the
    /// `windowMs` before `nowMs`; false, and nothing is counted, otherwise.
    bool allow (double nowMs)
    {
        while (! recent.empty() && nowMs - recent.front() >= windowMs)
            recent.pop_front();
        if (static_cast<int> (recent.size()) >= maxRestarts)
            return false;
        recent.push_back (nowMs);
        return true;
    }

private:
    int maxRestarts;
    double windowMs;
    std::deque<double> recent;
};

} // namespace tamberlo::webview
