/*
 * Workers take jobs in order of arrival from one queue guarded by a single mutex. The running
 * count and the queue change under that lock, so a job stays counted from submit until its
 * captures are gone. Each finished job signals idle, which the destructor's timed wait listens for
 * before it joins.
 */
#include "JobPool.h"

#include <juce_core/juce_core.h>

#include <chrono>

namespace tamberlo
{

JobPool::JobPool (int workers, std::size_t queueLimitToUse) : queueLimit (queueLimitToUse)
{
    for (int i = 0; i < juce::jmax (1, workers); ++i)
        threads.emplace_back ([this] { workerLoop(); });
}

JobPool::~JobPool()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Set under the lock although atomic, so a worker between its check and its sleep cannot
        // miss the wake-up.
        stopping = true;
    }
    wake.notify_all();
    {
        std::unique_lock<std::mutex> guard (lock);
        if (! idle.wait_for (guard, std::chrono::milliseconds (joinWaitMs),
                             [this] { return running == 0 && queue.empty(); }))
            juce::Logger::writeToLog ("Background jobs: " + juce::String ((int) running)
                                      + " still running after the cancel; waiting for them to end");
    }
    for (auto& thread : threads)
        thread.join();
}

bool JobPool::submit (Job job)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Two workers with a queue limit of 3 hold five jobs in all; a sixth is refused.
        if (stopping || running + queue.size() >= threads.size() + queueLimit)
            return false;
        queue.push_back (std::move (job));
    }
    wake.notify_one();
    return true;
}

std::size_t JobPool::pending() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return running + queue.size();
}

void JobPool::workerLoop()
{
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [this] { return stopping || ! queue.empty(); });
            // Reached with an empty queue only when stopping, so queued jobs are run before the
            // worker leaves.
            if (queue.empty())
                return;
            job = std::move (queue.front());
            queue.pop_front();
            ++running;
        }
        job (stopping);
        job = nullptr; // the job's captures go before the pool counts it as done
        {
            const std::lock_guard<std::mutex> guard (lock);
            --running;
        }
        idle.notify_all();
    }
}

} // namespace tamberlo
