/*
 * Checks how a JobPool limits its work and how it closes. The constructor takes the number of
 * workers and the number of jobs that may wait, and submit tells whether a job was taken. Each
 * pool lives in an inner block, so its destructor has run before the final counts are read, and
 * the jobs refer only to variables that outlive it.
 */
#include "bridge/JobPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tamberlo;

TEST (JobPool, RefusesJobsBeyondItsWorkersAndQueueAtOnce)
{
    std::atomic<bool> release{ false };
    std::atomic<int> ran{ 0 };
    {
        JobPool pool (2, 3);
        int accepted = 0;
        // No job can end before release is set, so the first five fill the pool and the other five
        // are refused.
        for (int i = 0; i < 10; ++i)
            accepted += pool.submit (
                            [&] (const std::atomic<bool>&)
                            {
                                while (! release.load())
                                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                ++ran;
                            })
                            ? 1
                            : 0;
        EXPECT_EQ (accepted, 5) << "two running, three waiting";
        EXPECT_EQ (pool.pending(), 5u);
        release = true;
        while (pool.pending() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_TRUE (pool.submit ([&] (const std::atomic<bool>&) { ++ran; })) << "room again once they ended";
    }
    // The five accepted jobs and the later one make six; the refused ones never ran.
    EXPECT_EQ (ran.load(), 6);
}

TEST (JobPool, ClosingCancelsRunningJobsAndHandsQueuedOnesTheFlag)
{
    std::atomic<int> cancelledRuns{ 0 }, started{ 0 };
    const auto start = std::chrono::steady_clock::now();
    {
        // With one worker, held by the first job, the three jobs after it have to wait in the
        // queue.
        JobPool pool (1, 4);
        pool.submit (
            [&] (const std::atomic<bool>& cancelled)
            {
                ++started;
                while (! cancelled.load()) // a job that would wait forever for its server
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                ++cancelledRuns;
            });
        for (int i = 0; i < 3; ++i)
            pool.submit ([&] (const std::atomic<bool>& cancelled) { cancelledRuns += cancelled.load() ? 1 : 0; });
        // Without this wait the pool could close before the first job had begun, and no running
        // job would be cancelled.
        while (started.load() == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // One running and three queued jobs: those still waiting are called with the flag set, not
    // discarded.
    EXPECT_EQ (cancelledRuns.load(), 4);
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 2.0);
}
