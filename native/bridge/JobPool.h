#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tamberlo
{

/// A small fixed pool of worker threads with a bounded queue, owned by whoever starts the jobs
/// (the editor). No job outlives the pool: its destructor cancels the jobs (each job is handed
/// the pool's cancel flag), drops those still queued and joins the workers.
///
/// Threads: `submit` and the destructor are called on the owner's thread (the message thread);
/// jobs run on the pool's workers. A job must not submit to its own pool or destroy it.
class JobPool
{
public:
    /// A job gets the pool's cancel flag; once it reads true the job should return soon.
    using Job = std::function<void (const std::atomic<bool>& cancelled)>;

    /// Starts `workers` threads (at least 1). At most `queueLimit` jobs wait beyond those running.
    JobPool (int workers, std::size_t queueLimit);

    /// Sets the cancel flag and joins the workers. Jobs still queued are run with the flag set,
    /// so each can skip its work and release what it holds at once. Running jobs are expected to
    /// notice the flag within `joinWaitMs`; a worker that takes longer is reported to the log and
    /// still joined: returning while plugin code runs on a worker would let a host unload the
    /// code under it.
    ~JobPool();

    /// Queues `job`; false (and the job is not run) when every worker is busy and the queue is
    /// full, or the pool is shutting down. The caller then answers the request's failure at once.
    bool submit (Job job);

    /// Jobs queued or running. Any thread.
    std::size_t pending() const;

    /// How long the destructor waits for running jobs before reporting them.
    static constexpr int joinWaitMs = 5000;

private:
    void workerLoop();

    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<Job> queue;
    std::size_t running = 0;
    const std::size_t queueLimit;
    std::atomic<bool> stopping{ false };
    std::vector<std::thread> threads;
};

} // namespace tamberlo
