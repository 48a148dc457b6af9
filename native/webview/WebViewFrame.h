#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The wire format between the editor process and the web-view helper process.
///
/// A frame is a 16-byte header followed by its body: the magic "TWV1", the frame type (uint32)
/// and the body length in bytes (uint64), all little-endian. Bodies are sequences of fields
/// written with `FrameBodyWriter` and read back in the same order with `FrameBodyReader`.
/// Nothing here depends on JUCE or GTK: both processes compile this file.
namespace tamberlo::webview
{

struct Frame
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> body;
};

/// Bodies larger than this are refused as garbage (1.5 GiB: a 250 MiB file in base64 inside a
/// JSON record is about 350 MB).
constexpr std::uint64_t maxFrameBodyBytes = 1536ull * 1024 * 1024;

enum class ReadOutcome
{
    frame,  ///< a whole frame was read
    closed, ///< the peer closed the channel between frames
    broken  ///< a truncated frame, a wrong magic, an absurd length or a socket error
};

/// Writes one whole frame to a stream socket, retrying short writes. Blocks until the frame is
/// written or the socket fails; returns false on failure. Never raises SIGPIPE.
/// Any thread; one writer per socket at a time.
bool writeFrame (int fd, const Frame& frame);

/// Reads one whole frame from a stream socket. Blocks until a frame, the end of the stream or an
/// error. Any thread; one reader per socket at a time.
ReadOutcome readFrame (int fd, Frame& frame);

/// Appends fields to a frame body.
class FrameBodyWriter
{
public:
    explicit FrameBodyWriter (std::vector<std::uint8_t>& target) : body (target) {}

    void addU64 (std::uint64_t value);
    /// A length (uint64) followed by the bytes.
    void addBytes (const void* data, std::size_t size);
    void addString (std::string_view text) { addBytes (text.data(), text.size()); }

private:
    std::vector<std::uint8_t>& body;
};

/// Reads fields from a frame body in the order they were written. Every read returns false once
/// the body is too short for the field, and keeps returning false afterwards.
class FrameBodyReader
{
public:
    explicit FrameBodyReader (const std::vector<std::uint8_t>& source) : body (source) {}

    bool readU64 (std::uint64_t& value);
    /// The position and size of a bytes field inside the body, without copying it.
    bool readBytesRange (std::size_t& offset, std::size_t& size);
    bool readString (std::string& text);

private:
    const std::vector<std::uint8_t>& body;
    std::size_t position = 0;
    bool failed = false;
};

} // namespace tamberlo::webview
