/*
 * Converts between base64 text, WAV bytes and float audio. Decoding runs in two stages, strict
 * base64 first and then JUCE's WAV reader, and writes to the caller's outputs only after
 * everything has succeeded. Encoding has two separate routes: a hand-written 16-bit PCM file
 * returned as bytes, and a 32-bit float file written by JUCE and returned as base64.
 */
#include "WavBridgeCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>

namespace tamberlo
{

namespace
{
    // "=" also gives -1; the caller decides whether it is valid padding.
    int base64Value (juce::juce_wchar c) noexcept
    {
        if (c >= 'A' && c <= 'Z')
            return (int) (c - 'A');
        if (c >= 'a' && c <= 'z')
            return (int) (c - 'a') + 26;
        if (c >= '0' && c <= '9')
            return (int) (c - '0') + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    }

    /// "RIFF" header (12 bytes), the smallest "fmt " chunk (24) and the "data" chunk's header
    /// (8): no WAV holds sample data in its first 44 bytes.
    constexpr juce::int64 minimumWavHeaderBytes = 44;

    // Lowest byte first, as WAV requires: 436 in 4 bytes becomes B4 01 00 00.
    void putLE (uint8_t* dst, uint32_t value, int bytes) noexcept
    {
        for (int b = 0; b < bytes; ++b)
            dst[b] = (uint8_t) (value >> (8 * b));
    }
} // namespace

bool decodeBase64Strict (const juce::String& text, juce::MemoryBlock& out)
{
    const auto utf8 = text.toRawUTF8();
    const size_t length = text.getNumBytesAsUTF8();
    if (length % 4 != 0)
        return false;

    // Counts "=" in the last two places only. A misplaced one, as in "QQ=A", is still counted here
    // but rejected in the loop below.
    size_t padding = 0;
    if (length > 0 && utf8[length - 1] == '=')
        ++padding;
    if (length > 1 && utf8[length - 2] == '=')
        ++padding;

    // The exact output size: "QQ==" gives 4 / 4 * 3 - 2 = 1 byte. Empty text gives an empty block
    // and succeeds.
    juce::MemoryBlock decoded (length / 4 * 3 - padding);
    auto* dst = static_cast<uint8_t*> (decoded.getData());
    size_t written = 0;

    for (size_t i = 0; i < length; i += 4)
    {
        const bool lastQuad = i + 4 == length;
        uint32_t quad = 0;
        for (size_t k = 0; k < 4; ++k)
        {
            const char c = utf8[i + k];
            int v = base64Value ((juce::juce_wchar) (unsigned char) c);
            if (v < 0)
            {
                // "=" may only stand in the last one or two places of the final quad.
                if (c != '=' || ! lastQuad || k < 4 - padding)
                    return false;
                v = 0;
            }
            // Four 6-bit values make 24 bits, read back from the top. "QQ==" packs to 0x410000,
            // and with two paddings only the byte 0x41 is written.
            quad = (quad << 6) | (uint32_t) v;
        }
        const size_t bytes = lastQuad ? 3 - padding : 3;
        for (size_t b = 0; b < bytes; ++b)
            dst[written++] = (uint8_t) (quad >> (16 - 8 * b));
    }

    out = std::move (decoded);
    return true;
}

bool decodeWavBase64 (const juce::String& base64, juce::AudioBuffer<float>& out, double& outSampleRate)
{
    juce::MemoryBlock bytes;
    // Empty text is valid base64, so the lack of bytes has to be tested separately.
    if (! decodeBase64Strict (base64, bytes) || bytes.isEmpty())
        return false;

    // The stream reads `bytes` in place without copying, so `bytes` must outlive the reader; being
    // declared first, it is destroyed after it.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    if (reader == nullptr)
        return false;

    // The reader takes the frame count from the data chunk's size field, which a 44-byte file
    // can set to 4 GB (or, in RF64, to anything). Only frames whose bytes are present count, so
    // the decoded buffer is never larger than a few times the file itself.
    const auto channels = (int) reader->numChannels;
    // Bits are rounded up to whole bytes, so 16-bit stereo takes 4 bytes per frame.
    const auto bytesPerFrame = (juce::int64) channels * (juce::int64) ((reader->bitsPerSample + 7) / 8);
    if (channels <= 0 || bytesPerFrame <= 0 || ! (reader->sampleRate > 0.0))
        return false;
    // A 1044-byte file of 16-bit stereo holds at most (1044 - 44) / 4 = 250 frames, whatever its
    // header claims. A file shorter than the header ends up at zero or below and is refused next.
    const auto framesPresent = ((juce::int64) bytes.getSize() - minimumWavHeaderBytes) / bytesPerFrame;
    const auto frames = juce::jmin (reader->lengthInSamples, framesPresent);
    if (frames <= 0 || frames > std::numeric_limits<int>::max())
        return false;

    juce::AudioBuffer<float> decoded (channels, (int) frames);
    if (! reader->read (&decoded, 0, (int) frames, 0, true, true))
        return false;

    out = std::move (decoded);
    outSampleRate = reader->sampleRate;
    return true;
}

juce::MemoryBlock encodeWav (const std::vector<std::vector<float>>& channels, double sampleRate)
{
    const auto numChannels = (uint32_t) channels.size();
    // The first channel sets the length: shorter channels are padded with silence and longer ones
    // are cut.
    const auto frames = channels.empty() ? (size_t) 0 : channels.front().size();
    const auto dataBytes = (uint32_t) (frames * numChannels * 2);
    const auto rate = (uint32_t) sampleRate;
    const auto byteRate = (uint32_t) (sampleRate * numChannels * 2);

    juce::MemoryBlock file (44 + (size_t) dataBytes);
    auto* p = static_cast<uint8_t*> (file.getData());
    std::memcpy (p, "RIFF", 4);
    // The RIFF size leaves out its own 8-byte preamble, hence 44 - 8 = 36 on top of the data. Two
    // channels of 100 frames give 400 data bytes, a size of 436 and a 444-byte file.
    putLE (p + 4, dataBytes + 36, 4);
    std::memcpy (p + 8, "WAVEfmt ", 8);
    putLE (p + 16, 16, 4);
    putLE (p + 20, 1, 2);
    putLE (p + 22, numChannels, 2);
    putLE (p + 24, rate, 4);
    putLE (p + 28, byteRate, 4);
    putLE (p + 32, numChannels * 2, 2);
    putLE (p + 34, 16, 2);
    std::memcpy (p + 36, "data", 4);
    putLE (p + 40, dataBytes, 4);

    auto* sample = p + 44;
    for (size_t i = 0; i < frames; ++i)
    {
        for (const auto& channel : channels)
        {
            // Scaling by 32767 on both sides keeps the range symmetric, so -32768 is never
            // written. 0.5 becomes 16384, and anything below -1 becomes -32767. NaN fails the
            // first comparison and so reaches its own test before the conversion to int, which
            // would be undefined for it.
            const float x = i < channel.size() ? channel[i] : 0.0f;
            // std::round rounds halves away from zero; NaN is written as silence.
            const auto value = x < -1.0f        ? -32767
                               : std::isnan (x) ? 0
                                                : (int) std::round ((double) juce::jmin (x, 1.0f) * 32767.0);
            // Passing through 16 bits keeps the two's complement pattern: -1 is stored as FF FF.
            putLE (sample, (uint32_t) (uint16_t) (int16_t) value, 2);
            sample += 2;
        }
    }
    return file;
}

juce::String encodeFloatWavBase64 (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // Lives outside the inner block because the writer must be destroyed, finishing the header and
    // flushing its stream, before these bytes are read for the base64 text.
    juce::MemoryBlock file;
    {
        juce::WavAudioFormat wav;
        auto* stream = new juce::MemoryOutputStream (file, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream, sampleRate, juce::AudioChannelSet::canonicalChannelSet (buffer.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
            delete stream; // the writer owns the stream only once it exists
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
            return {};
    }
    return juce::Base64::toBase64 (file.getData(), file.getSize());
}

} // namespace tamberlo
