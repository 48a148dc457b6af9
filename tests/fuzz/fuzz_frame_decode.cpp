// The web view's frame protocol decoder: whatever bytes arrive on the channel from the helper,
// read as frames, and every frame's body read as a random sequence of fields.
//
// A header that claims a body far longer than the input is cut down to a length near the input
// size before the bytes are sent, so the decoder's reads of truncated bodies are explored
// without a gigabyte allocation per run (lengths over the limit are still sent as they are).

#include "FuzzSupport.h"
#include "webview/WebViewFrame.h"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

using namespace tamberlo::webview;

namespace
{
void readBody (const Frame& frame, const uint8_t* plan, size_t planSize)
{
    FrameBodyReader reader (frame.body);
    bool failed = false;
    for (size_t i = 0; i < planSize; ++i)
    {
        bool ok = false;
        switch (plan[i] % 3)
        {
            case 0:
            {
                std::uint64_t value = 0;
                ok = reader.readU64 (value);
                break;
            }
            case 1:
            {
                std::size_t offset = 0, size = 0;
                ok = reader.readBytesRange (offset, size);
                if (ok)
                    FUZZ_CHECK (offset <= frame.body.size() && size <= frame.body.size() - offset);
                break;
            }
            default:
            {
                std::string text;
                ok = reader.readString (text);
                if (ok)
                    FUZZ_CHECK (text.size() <= frame.body.size());
                break;
            }
        }
        // Once a read fails, every later one fails too.
        FUZZ_CHECK (! (failed && ok));
        failed = failed || ! ok;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes (data, data + size);
    // Shorten absurd (but allowed) lengths, header by header as the decoder will meet them.
    for (size_t at = 0; at + 16 <= bytes.size() && std::memcmp (bytes.data() + at, "TWV1", 4) == 0;)
    {
        std::uint64_t length = 0;
        std::memcpy (&length, bytes.data() + at + 8, 8);
        if (length > bytes.size() + 64 && length <= maxFrameBodyBytes)
        {
            length %= bytes.size() + 64;
            std::memcpy (bytes.data() + at + 8, &length, 8);
        }
        at += 16 + (size_t) std::min<std::uint64_t> (length, bytes.size());
    }

    int fds[2];
    FUZZ_CHECK (::socketpair (AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    int bufferSize = (int) bytes.size() + 4096;
    ::setsockopt (fds[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof (bufferSize));
    ::setsockopt (fds[1], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof (bufferSize));
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const auto n = ::send (fds[0], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break; // the rest does not fit in the socket's buffer: the reader sees a shorter stream
        sent += (size_t) n;
    }
    ::close (fds[0]);

    size_t consumed = 0;
    for (;;)
    {
        Frame frame;
        const auto outcome = readFrame (fds[1], frame);
        if (outcome != ReadOutcome::frame)
            break;
        consumed += 16 + frame.body.size();
        FUZZ_CHECK (consumed <= sent);
        FUZZ_CHECK (frame.body.size() <= maxFrameBodyBytes);
        readBody (frame, data, std::min<size_t> (size, 64));
    }
    ::close (fds[1]);
    return 0;
}
