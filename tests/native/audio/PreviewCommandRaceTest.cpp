#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TAMBERLO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAMBERLO_SANITIZED 1
#endif
// A sanitizer's runtime defines the mutex calls itself (ThreadSanitizer follows every lock
// through them): the interleaving hooks below stay out of those builds.
#if ! defined(TAMBERLO_SANITIZED) && defined(__GLIBC__)
#define TAMBERLO_MUTEX_HOOKS 1
#include <dlfcn.h>
#include <pthread.h>
#else
#define TAMBERLO_MUTEX_HOOKS 0
#endif

using namespace tamberlo::test;

namespace
{
using Clock = std::chrono::steady_clock;

/// Busy-waits `ns` nanoseconds (a sleep would be rounded up to the scheduler's tick).
void spinFor (double ns)
{
    const auto until = Clock::now() + std::chrono::nanoseconds ((long long) ns);
    while (Clock::now() < until)
    {
    }
}

/// Spins until `counter` exceeds `seen`, or `limit` passes; whether it did.
bool spinUntilAbove (const std::atomic<int>& counter, int seen, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (counter.load() <= seen)
        if (Clock::now() > until)
            return false;
    return true;
}

/// A host that is stopped, so an armed voice starts in the first block that sees it.
struct StoppedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (0.0);
        info.setIsPlaying (false);
        return info;
    }
};

/// An audio thread that runs blocks of silence through the processor until it goes.
struct AudioThread
{
    AudioThread (SablewickProcessor& p, int blockSize, std::function<void()> onStart = {})
        : thread (
            [this, &p, blockSize, onStart]
            {
                if (onStart)
                    onStart();
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                while (! done.load())
                {
                    buffer.clear();
                    p.processBlock (buffer, midi);
                    lastMagnitude = buffer.getMagnitude (0, blockSize);
                    ++blocks;
                }
            })
    {
    }

    ~AudioThread()
    {
        done = true;
        thread.join();
    }

    /// Waits (spinning) until `count` more blocks have ended.
    void waitForBlocks (int count) const
    {
        const int target = blocks.load() + count;
        while (blocks.load() < target)
        {
        }
    }

    std::atomic<bool> done{ false };
    std::atomic<int> blocks{ 0 };
    std::atomic<float> lastMagnitude{ 0.0f };
    std::thread thread;
};

#if TAMBERLO_MUTEX_HOOKS
/// Hooks in the program's own pthread_mutex_trylock and pthread_mutex_unlock (the framework's
/// CriticalSection uses them), off unless a thread turns them on: they let a test place a
/// command's last step inside the audio thread's render.
namespace mutexHooks
{
    using MutexCall = int (*) (pthread_mutex_t*);
    std::atomic<MutexCall> realTryLock{ nullptr }, realUnlock{ nullptr };

    MutexCall resolve (std::atomic<MutexCall>& slot, const char* name) noexcept
    {
        auto call = slot.load (std::memory_order_acquire);
        if (call == nullptr)
        {
            call = reinterpret_cast<MutexCall> (dlsym (RTLD_NEXT, name));
            slot.store (call, std::memory_order_release);
        }
        return call;
    }

    /// The mutex the hooks watch (found by recording the one a command unlocks).
    std::atomic<pthread_mutex_t*> watched{ nullptr };
    /// Successful try-locks of the watched mutex on threads that count them.
    std::atomic<int> tryLocks{ 0 };

    // Plain thread-locals of the executable: static TLS, so reading them neither allocates nor
    // locks.
    thread_local bool countTryLocks = false;
    thread_local bool recordUnlock = false;
    thread_local bool pauseAfterUnlock = false;
    /// How long the command waits after the audio thread's try-lock before it goes on.
    std::atomic<double> pauseNs{ 0.0 };
} // namespace mutexHooks
#endif
} // namespace

#if TAMBERLO_MUTEX_HOOKS
extern "C"
{
    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        using namespace mutexHooks;
        const int result = resolve (realTryLock, "pthread_mutex_trylock") (mutex);
        if (result == 0 && countTryLocks && mutex == watched.load())
            ++tryLocks;
        return result;
    }

    /// After the watched mutex is released on a thread that asked for it (once): waits for the
    /// audio thread's next try-lock of it, then `pauseNs` more, so whatever the command does
    /// after the release lands while the audio thread holds the lock and renders.
    int pthread_mutex_unlock (pthread_mutex_t* mutex) noexcept
    {
        using namespace mutexHooks;
        const int seen = tryLocks.load();
        const int result = resolve (realUnlock, "pthread_mutex_unlock") (mutex);
        if (recordUnlock)
        {
            recordUnlock = false;
            watched = mutex;
        }
        else if (pauseAfterUnlock && mutex == watched.load())
        {
            pauseAfterUnlock = false;
            if (spinUntilAbove (tryLocks, seen, std::chrono::milliseconds (200)))
                spinFor (pauseNs.load());
        }
        return result;
    }
}
#endif

// Commands on this thread, blocks on another. The blocks are short (32 samples, about a
// microsecond of work), so the audio thread passes the places where it reads and then writes a
// play state or a position many times a millisecond, and each command is given after a random
// delay of up to two blocks, so it lands at every point of a block in turn. Two kinds of round:
//
//   stop: an arm (the host is stopped, so the armed voice starts in the next block), then a
//         stop; two blocks later nothing plays, nothing is armed and the block was silent. An
//         armed start that reads `armed` before the stop and sets the voice playing after it
//         breaks this.
//   seek: the voice plays from a position 5 samples past a block boundary; a play from one 13
//         samples past a boundary (a seek); two blocks later the voice plays, whole blocks past
//         13. A render that reads the position before the seek stores it and writes its own
//         advance after it breaks this.
//
// Rounds run until their count or a time limit (a second), whichever comes first; how often a
// window is hit depends on both threads running at once (the seek has a test of its own below
// that places the command inside the render).
TEST (PreviewCommands, TheLastCommandWinsAgainstARunningAudioThread)
{
    constexpr int blockSize = 32;
    constexpr int loopBlocks = 64;
    constexpr double rate = 48000.0;
    auto p = makeProcessor (rate, blockSize);
    p->setPreviewMain (constantBuffer (2, loopBlocks * blockSize, 0.5f), rate, 0.0);
    StoppedPlayHead head;
    p->setPlayHead (&head);

    int stopRounds = 0, seekRounds = 0, lostStops = 0, lostSeeks = 0;
    {
        AudioThread audio (*p, blockSize);
        const auto samplesPastBlock = [&]
        {
            const double samples = p->mainPosSec.load() * rate;
            return samples - std::floor (samples / blockSize) * blockSize;
        };

        // The length of one block as this machine runs it, for the spread of the command delays.
        p->previewPlay (0.0);
        const auto warmUpStart = Clock::now();
        audio.waitForBlocks (200);
        const double blockNs = std::chrono::duration<double, std::nano> (Clock::now() - warmUpStart).count() / 200.0;
        p->previewStop();

        juce::Random random (26);
        const auto positionPast = [&] (int samples)
        { return (random.nextInt (loopBlocks) * blockSize + samples) / rate; };
        const auto randomDelay = [&] { spinFor (random.nextDouble() * 2.0 * blockNs); };

        constexpr int rounds = 20000;
        const auto deadline = Clock::now() + std::chrono::seconds (1);
        while (stopRounds + seekRounds < rounds && Clock::now() < deadline)
        {
            if (random.nextBool())
            {
                ++stopRounds;
                p->previewArm (positionPast (5));
                randomDelay();
                p->previewStop();
                audio.waitForBlocks (2);
                const bool silent =
                    p->mainPlaying.load() == 0 && p->armed.load() == 0 && audio.lastMagnitude.load() == 0.0f;
                lostStops += silent ? 0 : 1;
            }
            else
            {
                ++seekRounds;
                p->previewStop(); // no arm pending
                p->previewPlay (positionPast (5));
                audio.waitForBlocks (1);
                randomDelay();
                p->previewPlay (positionPast (13));
                audio.waitForBlocks (2);
                const bool atItsPosition =
                    p->mainPlaying.load() == 1 && p->armed.load() == 0 && std::abs (samplesPastBlock() - 13.0) < 0.01;
                lostSeeks += atItsPosition ? 0 : 1;
            }
        }
        RecordProperty ("blockNs", (int) blockNs);
    }
    p->setPlayHead (nullptr);

    RecordProperty ("stopRounds", stopRounds);
    RecordProperty ("seekRounds", seekRounds);
    EXPECT_EQ (lostStops, 0) << "of " << stopRounds << " stop rounds";
    EXPECT_EQ (lostSeeks, 0) << "of " << seekRounds << " seek rounds";
    EXPECT_GT (stopRounds, 0);
    EXPECT_GT (seekRounds, 0);
}

// A seek placed inside the audio thread's render: the command's release of the preview lock
// waits (a hook in the mutex calls) until the audio thread has taken the lock for its next
// block and read the voice's position, so whatever the command does after that release happens
// while the block renders from the old position. The seek must still hold: the position it sets
// is the one the voice plays from, whole (long) blocks later.
TEST (PreviewCommands, ASeekGivenWhileABlockRendersIsNotLost)
{
#if ! TAMBERLO_MUTEX_HOOKS
    GTEST_SKIP() << "the mutex hooks are left out of sanitizer builds";
#else
    constexpr int blockSize = 8192; // about ten microseconds of rendering
    constexpr int loopBlocks = 16;
    constexpr double rate = 48000.0;
    auto p = makeProcessor (rate, blockSize);
    p->setPreviewMain (constantBuffer (2, loopBlocks * blockSize, 0.5f), rate, 0.0);
    StoppedPlayHead head;
    p->setPlayHead (&head);

    // The preview lock is the one mutex a play command releases.
    mutexHooks::recordUnlock = true;
    p->previewPlay (0.0);
    ASSERT_FALSE (mutexHooks::recordUnlock);
    mutexHooks::pauseNs = 1000.0; // well past the render's read of the position, well before its end

    int rounds = 0, lostSeeks = 0, unplaced = 0;
    {
        AudioThread audio (*p, blockSize, [] { mutexHooks::countTryLocks = true; });
        const auto samplesPastBlock = [&]
        {
            const double samples = p->mainPosSec.load() * rate;
            return samples - std::floor (samples / blockSize) * blockSize;
        };
        const auto deadline = Clock::now() + std::chrono::seconds (1);
        for (; rounds < 20 && Clock::now() < deadline; ++rounds)
        {
            p->previewPlay ((rounds % loopBlocks * blockSize + 5) / rate);
            audio.waitForBlocks (1);
            const int tryLocksBefore = mutexHooks::tryLocks.load();
            mutexHooks::pauseAfterUnlock = true;
            p->previewPlay (((rounds + 7) % loopBlocks * blockSize + 13) / rate);
            unplaced += mutexHooks::tryLocks.load() > tryLocksBefore ? 0 : 1;
            audio.waitForBlocks (2);
            const bool atItsPosition = p->mainPlaying.load() == 1 && std::abs (samplesPastBlock() - 13.0) < 0.01;
            lostSeeks += atItsPosition ? 0 : 1;
        }
    }
    mutexHooks::watched = nullptr;
    p->setPlayHead (nullptr);

    EXPECT_EQ (lostSeeks, 0) << "of " << rounds << " seeks";
    EXPECT_EQ (unplaced, 0) << "seeks the audio thread did not take the lock after";
    EXPECT_GT (rounds, 0);
#endif
}
