/*
 * Moves frames over one stream socket with two threads. Senders push makers under queueLock; the
 * writer pops one, then builds and writes its frame outside the lock, while the reader blocks in
 * readFrame. A failed write shuts the socket down, so either side's failure ends in the reader
 * calling reportClosed.
 */
#include "FrameChannel.h"

#include <sys/socket.h>
#include <unistd.h>

namespace tamberlo::webview
{

FrameChannel::FrameChannel (int socketFd, FrameHandler onFrame, CloseHandler onClose)
    : fd (socketFd), frameHandler (std::move (onFrame)), closeHandler (std::move (onClose))
{
    reader = std::thread ([this] { readLoop(); });
    writer = std::thread ([this] { writeLoop(); });
}

FrameChannel::~FrameChannel()
{
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        stopping = true;
        queue.clear();
    }
    queueChanged.notify_all();
    closeReported = true; // the owner is going away: nobody is left to tell
    ::shutdown (fd, SHUT_RDWR);
    reader.join();
    writer.join();
    ::close (fd);
}

void FrameChannel::send (Frame frame)
{
    // std::function needs a copyable target, so the frame sits behind a shared pointer. The maker
    // moves it out and must therefore run only once.
    auto shared = std::make_shared<Frame> (std::move (frame));
    sendLater ([shared] { return std::move (*shared); });
}

void FrameChannel::sendLater (FrameMaker maker)
{
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        if (stopping || ! open)
            return;
        queue.push_back (std::move (maker));
    }
    queueChanged.notify_one();
}

void FrameChannel::readLoop()
{
    for (;;)
    {
        Frame frame;
        const auto outcome = readFrame (fd, frame);
        if (outcome != ReadOutcome::frame)
        {
            reportClosed (outcome == ReadOutcome::broken);
            return;
        }
        if (frameHandler)
            frameHandler (std::move (frame));
    }
}

void FrameChannel::writeLoop()
{
    for (;;)
    {
        FrameMaker maker;
        {
            std::unique_lock<std::mutex> lock (queueLock);
            queueChanged.wait (lock, [this] { return stopping || ! queue.empty(); });
            if (stopping)
                return;
            maker = std::move (queue.front());
            queue.pop_front();
        }
        if (! writeFrame (fd, maker()))
        {
            // Wake the reader too: a peer that stopped reading is treated as gone.
            ::shutdown (fd, SHUT_RDWR);
            return;
        }
    }
}

void FrameChannel::reportClosed (bool broken)
{
    // Cleared before the queue is: a sender holding queueLock earlier has its frame dropped below,
    // and one holding it later sees the channel closed, so nothing stays queued.
    open = false;
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        queue.clear();
    }
    if (! closeReported.exchange (true) && closeHandler)
        closeHandler (broken);
}

} // namespace tamberlo::webview
