/*
 * Tests how messages are framed on a stream socket, from single fields in a body up to a channel
 * that sends and receives on its own. The socket tests use a connected pair each: one end is fed
 * whole frames or hand-made bytes, and the other is read back. A stream that ends between two
 * frames must be told apart from one that ends inside a frame or carries a bad header. The body
 * test needs no socket and works on a plain buffer. A descriptor handed to a channel must be set
 * to -1 in the pair, since the channel then closes it.
 */
#include "webview/WebViewFrame.h"
#include "webview/FrameChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tamberlo::webview;

namespace
{
struct SocketPair
{
    // -1 marks an end that is closed or has another owner. The destructor leaves it alone.
    int a = -1, b = -1;
    SocketPair()
    {
        int fds[2];
        EXPECT_EQ (socketpair (AF_UNIX, SOCK_STREAM, 0, fds), 0);
        a = fds[0];
        b = fds[1];
    }
    ~SocketPair()
    {
        if (a >= 0)
            close (a);
        if (b >= 0)
            close (b);
    }
    void closeA()
    {
        close (a);
        // Without this the destructor would close the same number again, and by then it might
        // belong to another descriptor.
        a = -1;
    }
};

Frame patternFrame (std::uint32_t type, std::size_t size)
{
    Frame frame;
    frame.type = type;
    frame.body.resize (size);
    // The bytes run 7, 138, 13 and so on, and repeat after 256, so lost or shifted data shows up
    // in the comparison.
    for (std::size_t i = 0; i < size; ++i)
        frame.body[i] = static_cast<std::uint8_t> ((i * 131 + 7) & 0xff);
    return frame;
}

void writeRaw (int fd, const std::vector<std::uint8_t>& bytes)
{
    // A short send fails the test. MSG_NOSIGNAL turns a closed peer into an error instead of a
    // signal that would end the test program.
    ASSERT_EQ (::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t> (bytes.size()));
}

// Builds the 16 header bytes by hand, lowest byte first: type 42 becomes 2a 00 00 00. This checks
// the reader against the format itself rather than against writeFrame.
std::vector<std::uint8_t> header (std::uint32_t magic, std::uint32_t type, std::uint64_t length)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<std::uint8_t> (magic >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<std::uint8_t> (type >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        out.push_back (static_cast<std::uint8_t> (length >> (8 * i)));
    return out;
}

constexpr std::uint32_t goodMagic = 0x31565754;
} // namespace

class FrameRoundTrip : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P (FrameRoundTrip, BodyArrivesWhole)
{
    SocketPair sockets;
    const auto sent = patternFrame (42, GetParam());
    // Writing needs its own thread: 10 MiB does not fit into the socket's buffer, so a write on
    // this thread would wait forever for a reader.
    auto writer = std::async (std::launch::async, [&] { return writeFrame (sockets.a, sent); });

    Frame received;
    EXPECT_EQ (readFrame (sockets.b, received), ReadOutcome::frame);
    EXPECT_TRUE (writer.get());
    EXPECT_EQ (received.type, 42u);
    EXPECT_TRUE (received.body == sent.body);
}

// Size 0 covers a frame that is nothing but a header.
INSTANTIATE_TEST_SUITE_P (Sizes, FrameRoundTrip, ::testing::Values (0, 1, 1024, 10 * 1024 * 1024));

TEST (FrameRead, EndOfStreamBetweenFramesIsClosed)
{
    SocketPair sockets;
    ASSERT_TRUE (writeFrame (sockets.a, patternFrame (1, 3)));
    // Bytes already sent stay readable after the close, so the reader gets the frame first and the
    // end of the stream after it.
    sockets.closeA();
    Frame frame;
    EXPECT_EQ (readFrame (sockets.b, frame), ReadOutcome::frame);
    EXPECT_EQ (readFrame (sockets.b, frame), ReadOutcome::closed);
}

TEST (FrameRead, DamagedInputIsABrokenChannel)
{
    const std::vector<std::vector<std::uint8_t>> cases{
        { 1, 2, 3 },                       // header cut short
        header (0xdeadbeef, 1, 4),         // wrong magic
        header (goodMagic, 1, 1ull << 60), // absurd length
        []
        {
            // The header promises 100 bytes and just 10 follow.
            auto h = header (goodMagic, 1, 100);
            h.resize (h.size() + 10, 0);
            return h;
        }(), // body cut short
    };
    for (const auto& bytes : cases)
    {
        SocketPair sockets;
        writeRaw (sockets.a, bytes);
        // Closing ends the stream, so a reader still waiting for the rest of a cut frame gets an
        // end instead of blocking.
        sockets.closeA();
        Frame frame;
        EXPECT_EQ (readFrame (sockets.b, frame), ReadOutcome::broken);
    }
}

TEST (FrameBody, FieldsReadBackInOrderAndUnderrunFails)
{
    std::vector<std::uint8_t> body;
    FrameBodyWriter writer (body);
    writer.addU64 (0x0102030405060708ull);
    writer.addString ("plugin.html?x=1");
    writer.addBytes (nullptr, 0);

    FrameBodyReader reader (body);
    std::uint64_t number = 0;
    std::string text;
    // Starting at 99 makes the later check for 0 prove that the reader set the size.
    std::size_t offset = 0, size = 99;
    EXPECT_TRUE (reader.readU64 (number));
    EXPECT_EQ (number, 0x0102030405060708ull);
    EXPECT_TRUE (reader.readString (text));
    EXPECT_EQ (text, "plugin.html?x=1");
    EXPECT_TRUE (reader.readBytesRange (offset, size));
    EXPECT_EQ (size, 0u);
    // The fields have used up the body, so one more read must fail.
    EXPECT_FALSE (reader.readU64 (number));

    std::vector<std::uint8_t> lying;
    FrameBodyWriter (lying).addU64 (1000); // claims 1000 bytes that are not there
    FrameBodyReader liar (lying);
    EXPECT_FALSE (liar.readString (text));
}

TEST (FrameChannel, DeliversInOrderAndReportsThePeersEnd)
{
    SocketPair sockets;
    // The state shared with the callbacks is declared before the channel, so it is destroyed after
    // it and outlives any callback.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::size_t> sizes;
    int closes = 0;
    // Starts as the opposite of the expected value, so the check at the end proves that the
    // callback set it.
    bool closedBroken = true;

    FrameChannel receiver (
        sockets.b,
        [&] (Frame&& frame)
        {
            const std::lock_guard<std::mutex> guard (lock);
            sizes.push_back (frame.body.size());
            changed.notify_all();
        },
        [&] (bool broken)
        {
            const std::lock_guard<std::mutex> guard (lock);
            ++closes;
            closedBroken = broken;
            changed.notify_all();
        });
    sockets.b = -1; // owned by the channel now

    {
        FrameChannel sender (sockets.a, {}, {});
        sockets.a = -1;
        for (const std::size_t size : { 5, 3 * 1024 * 1024, 0, 7 })
            sender.send (patternFrame (9, size));
        // The frame is built by a function handed over here, and it must still arrive behind the
        // four queued before it.
        sender.sendLater ([] { return patternFrame (9, 11); });

        std::unique_lock<std::mutex> guard (lock);
        // Waits for all five frames before the block ends and destroys the sender. The guard is
        // released first, so the receiver's callbacks can run while the sender closes.
        ASSERT_TRUE (changed.wait_for (guard, std::chrono::seconds (20), [&] { return sizes.size() == 5; }));
    }

    std::unique_lock<std::mutex> guard (lock);
    ASSERT_TRUE (changed.wait_for (guard, std::chrono::seconds (20), [&] { return closes > 0; }));
    EXPECT_EQ (sizes, (std::vector<std::size_t>{ 5, 3 * 1024 * 1024, 0, 7, 11 }));
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (closedBroken);
    EXPECT_FALSE (receiver.isOpen());
}
