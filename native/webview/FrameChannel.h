#pragma once

#include "WebViewFrame.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tamberlo::webview
{

/// A full-duplex frame channel over one stream socket, with its own reader and writer threads so
/// that frames of hundreds of megabytes never block the caller's event loop.
///
/// Frames are written in the order they were queued. The frame handler runs on the reader thread,
/// once per frame, in arrival order; the close handler runs once on the reader thread when the
/// peer closes the channel, the channel breaks, or a write fails. Neither handler runs after the
/// destructor has returned.
class FrameChannel
{
public:
    using FrameHandler = std::function<void (Frame&&)>;
    /// `broken` is false for an orderly end of stream.
    using CloseHandler = std::function<void (bool broken)>;
    /// Builds a frame on the writer thread (serialising a large record there keeps it off the
    /// caller's thread).
    using FrameMaker = std::function<Frame()>;

    /// Takes ownership of `socketFd` and starts both threads.
    FrameChannel (int socketFd, FrameHandler onFrame, CloseHandler onClose);

    /// Shuts the socket down, joins both threads and closes the socket. Frames still queued are
    /// dropped. Must not be called from one of the handlers.
    ~FrameChannel();

    /// Queues a frame. Any thread; never blocks on IO.
    void send (Frame frame);
    /// Queues a frame that is built on the writer thread. Any thread; never blocks on IO.
    void sendLater (FrameMaker maker);

    /// True until the channel has closed or broken. Any thread.
    bool isOpen() const noexcept { return open.load(); }

private:
    void readLoop();
    void writeLoop();
    void reportClosed (bool broken);

    int fd;
    FrameHandler frameHandler;
    CloseHandler closeHandler;
    std::atomic<bool> open{ true };
    std::atomic<bool> closeReported{ false };

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<FrameMaker> queue;
    bool stopping = false;

    std::thread reader;
    std::thread writer;
};

} // namespace tamberlo::webview
