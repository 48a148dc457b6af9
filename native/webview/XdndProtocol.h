#pragma once

#include "Utf8.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <string_view>

/// The drop target's side of the X drag-and-drop protocol (XDND, versions 3 to 5), as pure
/// functions of the messages' 32-bit data words. No X calls here: XdndDrops does the sending.
namespace tamberlo::webview::xdnd
{

/// The oldest and newest protocol versions this target speaks.
constexpr int minVersion = 3;
constexpr int maxVersion = 5;

/// The most files one drop may name; the rest of the list is ignored.
constexpr int maxFiles = 256;
/// The longest uri-list read from a drag source, in bytes.
constexpr std::size_t maxUriListBytes = 1 << 20;

/// The five data words of a client message.
using Words = std::array<long, 5>;

/// The protocol version an XdndEnter announces (bits 24 to 31 of its second word).
inline int enterVersion (const Words& enter) noexcept
{
    return static_cast<int> ((static_cast<unsigned long> (enter[1]) >> 24) & 0xffu);
}

/// True when an XdndEnter says the source lists more than three types in XdndTypeList.
inline bool enterHasTypeList (const Words& enter) noexcept { return (enter[1] & 1) != 0; }

/// The pointer's position on the root window an XdndPosition carries (x in the high 16 bits of
/// its third word, y in the low 16), in physical pixels.
inline juce::Point<int> positionOnRoot (const Words& position) noexcept
{
    const auto packed = static_cast<unsigned long> (position[2]);
    return { static_cast<int> ((packed >> 16) & 0xffffu), static_cast<int> (packed & 0xffffu) };
}

/// Where a point on the root window lies in a window whose top-left corner is at `windowOnRoot`
/// (both physical pixels, as the X server reports them at the time of the message), in the
/// window's logical coordinates for a platform scale of `scale` (1 = one pixel a unit).
inline juce::Point<int> localPosition (juce::Point<int> onRoot, juce::Point<int> windowOnRoot, double scale) noexcept
{
    const auto factor = scale > 0.0 ? scale : 1.0;
    const auto offset = onRoot - windowOnRoot;
    return { juce::roundToInt (offset.x / factor), juce::roundToInt (offset.y / factor) };
}

/// The data words of the XdndStatus answering a position. `target` is the window the source
/// named in its messages (for a drop reaching us through a proxy, the proxy's owner, which is
/// what the source compares the answer with); `action` is the action taken when accepted.
/// Bit 1 of the second word asks for a position message on every move.
inline Words statusWords (unsigned long target, bool accept, long action) noexcept
{
    return { static_cast<long> (target), (accept ? 1L : 0L) | 2L, 0L, 0L, accept ? action : 0L };
}

/// The data words of the XdndFinished that ends a drop; the outcome and action are part of the
/// message from version 5 on (older sources ignore them).
inline Words finishedWords (unsigned long target, bool accepted, long action) noexcept
{
    return { static_cast<long> (target), accepted ? 1L : 0L, accepted ? action : 0L, 0L, 0L };
}

/// The local files a text/uri-list names: one URI a line (CR LF or LF), comments ("#") skipped.
/// Only "file:" URIs on this machine count: "file:///path" or "file://localhost/path" (a URI
/// naming another host is skipped). Percent escapes are decoded; a path that decodes to a NUL, is
/// not valid UTF-8 or is not absolute is skipped. At most `maxFiles`, in their order.
inline juce::StringArray filesFromUriList (std::string_view text)
{
    juce::StringArray files;
    if (text.size() > maxUriListBytes)
        text = text.substr (0, maxUriListBytes);
    std::size_t start = 0;
    while (start < text.size() && files.size() < maxFiles)
    {
        auto end = text.find ('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr (start, end - start);
        start = end + 1;
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);
        if (line.empty() || line.front() == '#')
            continue;

        constexpr std::string_view scheme = "file://";
        if (line.size() < scheme.size() || ! juce::String (line.data(), scheme.size()).equalsIgnoreCase ("file://"))
            continue;
        auto rest = line.substr (scheme.size());
        const auto slash = rest.find ('/');
        if (slash == std::string_view::npos)
            continue;
        const auto host = rest.substr (0, slash);
        if (! host.empty() && ! juce::String (host.data(), host.size()).equalsIgnoreCase ("localhost"))
            continue;
        rest = rest.substr (slash);

        std::string path;
        path.reserve (rest.size());
        bool valid = true;
        for (std::size_t i = 0; i < rest.size() && valid; ++i)
        {
            if (rest[i] != '%')
            {
                path.push_back (rest[i]);
                continue;
            }
            const auto high = i + 2 < rest.size() ? tamberlo::hexDigitValue (rest[i + 1]) : -1;
            const auto low = i + 2 < rest.size() ? tamberlo::hexDigitValue (rest[i + 2]) : -1;
            if (high < 0 || low < 0 || (high == 0 && low == 0))
                valid = false;
            else
                path.push_back (static_cast<char> (high * 16 + low));
            i += 2;
        }
        if (! valid || ! tamberlo::isSafeUtf8 (path.data(), path.size()))
            continue;
        const auto decoded = juce::String::fromUTF8 (path.c_str(), static_cast<int> (path.size()));
        if (juce::File::isAbsolutePath (decoded))
            files.add (decoded);
    }
    return files;
}

} // namespace tamberlo::webview::xdnd
