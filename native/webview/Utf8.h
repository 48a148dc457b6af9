#pragma once

#include <cstddef>

namespace tamberlo
{

/// Whether bytes from outside the process may become a juce::String: UTF-8 in its shortest form,
/// nothing above U+10FFFF. The framework's strings step through their text by lead bytes and
/// size their copies by re-encoding, so malformed, overlong or over-long sequences make them
/// read and write past the end of their buffers. Encoded surrogates are let through (JSON's
/// "\u" escapes can name them, and they re-encode to the same three bytes). Any thread.
inline bool isSafeUtf8 (const char* text, std::size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = p + size;
    while (p < end)
    {
        const unsigned lead = *p++;
        if (lead < 0x80)
            continue;
        std::size_t extra = 0;
        unsigned low = 0x80, high = 0xbf; // the allowed range of the first continuation byte
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, low = lead == 0xe0 ? 0xa0 : 0x80;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
        else
            return false;
        if ((std::size_t) (end - p) < extra || *p < low || *p > high)
            return false;
        for (std::size_t i = 1; i < extra; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;
        p += extra;
    }
    return true;
}

/// The value of one hexadecimal digit (either case), or -1.
inline int hexDigitValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace tamberlo
