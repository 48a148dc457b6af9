/*
 * Moves whole frames over a stream socket and packs or unpacks the fields inside their bodies. A
 * sender fills a body field by field, and writeFrame puts the header in front of it; readFrame
 * checks that header before it sizes the body, which the receiver then walks field by field.
 * Header and body go out in separate sends, so two writers on one socket would mix their frames.
 * The socket must be a blocking one, because EAGAIN counts as a failure.
 */
#include "WebViewFrame.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace tamberlo::webview
{

namespace
{
    constexpr std::uint32_t frameMagic = 0x31565754; // "TWV1" read as little-endian
    constexpr std::size_t headerBytes = 16;

    void putU32 (std::uint8_t* out, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<std::uint8_t> (value >> (8 * i));
    }

    void putU64 (std::uint8_t* out, std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            out[i] = static_cast<std::uint8_t> (value >> (8 * i));
    }

    std::uint32_t getU32 (const std::uint8_t* in)
    {
        std::uint32_t value = 0;
        // Starts at the most significant byte, so the result doesn't depend on the host's byte
        // order: 54 57 56 31 (hex) builds up to 0x31565754.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | in[i];
        return value;
    }

    std::uint64_t getU64 (const std::uint8_t* in)
    {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | in[i];
        return value;
    }

    bool sendAll (int fd, const std::uint8_t* data, std::size_t size)
    {
        while (size > 0)
        {
            const auto sent = ::send (fd, data, size, MSG_NOSIGNAL);
            if (sent < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += sent;
            size -= static_cast<std::size_t> (sent);
        }
        return true;
    }

    /// Returns the number of bytes read: `size` on success, fewer at the end of the stream,
    /// or -1 on a socket error.
    long long receiveAll (int fd, std::uint8_t* data, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size)
        {
            const auto got = ::recv (fd, data + done, size - done, 0);
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            if (got == 0)
                break;
            done += static_cast<std::size_t> (got);
        }
        return static_cast<long long> (done);
    }
} // namespace

bool writeFrame (int fd, const Frame& frame)
{
    std::uint8_t header[headerBytes];
    putU32 (header, frameMagic);
    putU32 (header + 4, frame.type);
    putU64 (header + 8, frame.body.size());
    return sendAll (fd, header, headerBytes) && sendAll (fd, frame.body.data(), frame.body.size());
}

ReadOutcome readFrame (int fd, Frame& frame)
{
    std::uint8_t header[headerBytes];
    const auto headerRead = receiveAll (fd, header, headerBytes);
    // Only an end before the first header byte is a clean close; 5 bytes and then the end, or -1,
    // falls through to broken.
    if (headerRead == 0)
        return ReadOutcome::closed;
    if (headerRead != static_cast<long long> (headerBytes) || getU32 (header) != frameMagic)
        return ReadOutcome::broken;

    const auto length = getU64 (header + 8);
    // Checked before the resize, so a corrupt length can't ask for a huge allocation.
    if (length > maxFrameBodyBytes)
        return ReadOutcome::broken;

    // From here on the caller's frame is changed even when the outcome is broken.
    frame.type = getU32 (header + 4);
    try
    {
        frame.body.resize (static_cast<std::size_t> (length));
    }
    catch (const std::bad_alloc&)
    {
        return ReadOutcome::broken;
    }
    // An empty body matches at once: receiveAll returns 0 without touching the socket.
    if (receiveAll (fd, frame.body.data(), frame.body.size()) != static_cast<long long> (length))
        return ReadOutcome::broken;
    return ReadOutcome::frame;
}

void FrameBodyWriter::addU64 (std::uint64_t value)
{
    const auto at = body.size();
    body.resize (at + 8);
    putU64 (body.data() + at, value);
}

void FrameBodyWriter::addBytes (const void* data, std::size_t size)
{
    // "abc" takes 11 bytes, 8 for the length and 3 for the text. The source must not lie inside
    // this body, which may reallocate here.
    addU64 (size);
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    body.insert (body.end(), bytes, bytes + size);
}

bool FrameBodyReader::readU64 (std::uint64_t& value)
{
    // position never passes body.size(), so the subtraction can't wrap.
    if (failed || body.size() - position < 8)
        return ! (failed = true);
    value = getU64 (body.data() + position);
    position += 8;
    return true;
}

bool FrameBodyReader::readBytesRange (std::size_t& offset, std::size_t& size)
{
    std::uint64_t length = 0;
    if (! readU64 (length))
        return false;
    // Compared with what remains, since position + length could overflow. In a 20-byte body read
    // from the start, 12 bytes remain, so a length of 13 fails.
    if (length > body.size() - position)
        return ! (failed = true);
    offset = position;
    size = static_cast<std::size_t> (length);
    position += size;
    return true;
}

bool FrameBodyReader::readString (std::string& text)
{
    std::size_t offset = 0, size = 0;
    if (! readBytesRange (offset, size))
        return false;
    text.assign (reinterpret_cast<const char*> (body.data()) + offset, size);
    return true;
}

} // namespace tamberlo::webview
