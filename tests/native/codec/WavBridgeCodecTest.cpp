/*
 * Checks the 16-bit WAV encoder byte by byte, and the WAV decoder and strict base64 reader for
 * what they accept, refuse and leave untouched. The encoder tests read fields at fixed offsets of
 * a 44-byte header; the round trip then sends encoded files through base64 into the decoder. The
 * test of false length claims patches the size fields of encoder output, so it relies on the same
 * header layout.
 */
#include "codec/WavBridgeCodec.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

using namespace tamberlo;
using tamberlo::test::frameworkWav;

namespace
{
// Builds the value from its lowest byte up: 80 BB 00 00 gives 0xBB80, which is 48000. Each char
// passes through uint8_t first, since a signed BB would otherwise extend its sign into the higher
// bytes. At most 4 bytes fit the result.
uint32_t readLE (const juce::MemoryBlock& block, size_t offset, int bytes)
{
    uint32_t value = 0;
    for (int b = 0; b < bytes; ++b)
        value |= (uint32_t) (uint8_t) block[offset + (size_t) b] << (8 * b);
    return value;
}

// The index counts interleaved samples, not frames, so it equals the frame number for mono files
// only. The cast restores the sign: 0x8001 becomes -32767.
int16_t sampleAt (const juce::MemoryBlock& block, size_t index) { return (int16_t) readLE (block, 44 + index * 2, 2); }

} // namespace

TEST (EncodeWav, ClampsAndRoundsToSymmetricFullScale)
{
    const auto file = encodeWav ({ { 1.5f, 1.0f, 0.5f, -0.5f, -1.0f, -1.5f } }, 48000.0);
    // Input is clamped to ±1 and scaled by 32767, with halves rounded away from zero: 0.5 gives
    // 16383.5 and so 16384, and -0.5 gives -16384. Full scale is symmetric, so -1 becomes -32767
    // and not -32768.
    const int16_t expected[] = { 32767, 32767, 16384, -16384, -32767, -32767 };
    ASSERT_EQ (file.getSize(), 44u + 12u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (sampleAt (file, i), expected[i]) << "sample " << i;
}

TEST (EncodeWav, WritesTheFortyFourByteHeader)
{
    // One second of stereo: 48000 frames of 2 channels at 2 bytes each make 192000 data bytes, and
    // the header adds 44.
    const std::vector<std::vector<float>> channels (2, std::vector<float> (48000, 0.25f));
    const auto file = encodeWav (channels, 48000.0);

    ASSERT_EQ (file.getSize(), 192044u);
    EXPECT_EQ (std::memcmp (file.getData(), "RIFF", 4), 0);
    // The RIFF size leaves out its own 8 leading bytes: 192044 - 8 = 192036.
    EXPECT_EQ (readLE (file, 4, 4), 192000u + 36u);
    EXPECT_EQ (std::memcmp (file.begin() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ (readLE (file, 16, 4), 16u);
    EXPECT_EQ (readLE (file, 20, 2), 1u);
    EXPECT_EQ (readLE (file, 22, 2), 2u);
    EXPECT_EQ (readLE (file, 24, 4), 48000u);
    EXPECT_EQ (readLE (file, 28, 4), 192000u);
    EXPECT_EQ (readLE (file, 32, 2), 4u);
    EXPECT_EQ (readLE (file, 34, 2), 16u);
    EXPECT_EQ (std::memcmp (file.begin() + 36, "data", 4), 0);
    EXPECT_EQ (readLE (file, 40, 4), 192000u);
}

TEST (EncodeWav, TruncatesAFractionalRateAndHandlesNoChannels)
{
    const auto file = encodeWav ({ { 0.0f } }, 44100.7);
    EXPECT_EQ (readLE (file, 24, 4), 44100u);
    // The byte rate comes from the untruncated rate; the truncated 44100 would give 88200.
    EXPECT_EQ (readLE (file, 28, 4), 88201u); // trunc (44100.7 × 1 × 2)

    const auto empty = encodeWav ({}, 48000.0);
    EXPECT_EQ (empty.getSize(), 44u);
    EXPECT_EQ (readLE (empty, 40, 4), 0u);
}

TEST (EncodeWav, ReadsBackThroughTheDecoder)
{
    // Mono files of 1, 2 and 3 frames take 46, 48 and 50 bytes, so their base64 ends in two, no
    // and one padding characters.
    for (const int channels : { 1, 2, 3 })
        for (const int frames : { 1, 2, 3, 7, 127, 2049 })
        {
            std::vector<std::vector<float>> data ((size_t) channels, std::vector<float> ((size_t) frames));
            // The phase shifts with the channel, so swapped or wrongly interleaved channels would
            // show.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    data[(size_t) c][(size_t) i] = std::sin (0.37f * (float) i + (float) c);

            const auto file = encodeWav (data, 44100.0);
            juce::AudioBuffer<float> decoded;
            double rate = 0.0;
            ASSERT_TRUE (decodeWavBase64 (juce::Base64::toBase64 (file.getData(), file.getSize()), decoded, rate));
            ASSERT_EQ (decoded.getNumChannels(), channels);
            ASSERT_EQ (decoded.getNumSamples(), frames);
            EXPECT_EQ (rate, 44100.0);
            // The tolerance covers both the rounding to 16 bits and the two scales: 1.0 is written
            // as 32767 and read as 32767 / 32768.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    // Written at ±32767 full scale, read back by the framework as n / 32768.
                    EXPECT_NEAR (decoded.getSample (c, i), data[(size_t) c][(size_t) i], 2.0 / 32767.0)
                        << channels << " channels, " << frames << " frames";
        }
}

TEST (DecodeWavBase64, DecodesAMono24BitFile)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    ASSERT_TRUE (decodeWavBase64 (frameworkWav (1, 4800, 48000.0, 24, 0.5f), buffer, rate));
    EXPECT_EQ (buffer.getNumChannels(), 1);
    EXPECT_EQ (buffer.getNumSamples(), 4800);
    EXPECT_EQ (rate, 48000.0);
    // A 24-bit step is about 1.2e-7, so this tolerance would fail audio cut down to 16 bits,
    // except that 0.5 itself is coarse enough to hide it.
    EXPECT_NEAR (buffer.getSample (0, 100), 0.5f, 1.0e-6f);
}

TEST (DecodeWavBase64, FailuresLeaveTheBufferAndRateAlone)
{
    const auto good = frameworkWav (2, 64, 44100.0, 16, 0.25f);
    // The stray character replaces one and the inner padding adds four, so both texts keep a
    // length divisible by four and have to be refused for their content. The truncated header is
    // valid base64 of 18 bytes, too few for a WAV header.
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "empty text", {} },
        { "a line break", good.substring (0, 40) + "\n" + good.substring (40) },
        { "a space", good.substring (0, 40) + " " + good.substring (40) },
        { "a stray character", good.substring (0, 40) + "*" + good.substring (41) },
        { "a length that is not a multiple of four", good.dropLastCharacters (1) },
        { "padding inside the text", "AA==" + good },
        { "not a WAV", juce::Base64::toBase64 ("hello, world", 12) },
        { "zero frames", frameworkWav (2, 0, 48000.0, 16, 0.0f) },
        { "a truncated header", good.substring (0, 24) },
    };

    for (const auto& c : cases)
    {
        // Three samples and a rate of 1234 act as marks: a decoder that resized or wrote before it
        // was sure of success would change them.
        juce::AudioBuffer<float> buffer (1, 3);
        buffer.clear();
        double rate = 1234.0;
        EXPECT_FALSE (decodeWavBase64 (c.text, buffer, rate)) << c.what;
        EXPECT_EQ (buffer.getNumSamples(), 3) << c.what;
        EXPECT_EQ (rate, 1234.0) << c.what;
    }
}

TEST (DecodeWavBase64, FramesAreLimitedToTheBytesPresent)
{
    // 16-bit stereo files whose data chunk claims `claimedBytes`, followed by `presentFrames`
    // frames (4 bytes each). A header claiming 4 GB in a 44-byte file once made the decoder
    // allocate 8.6 GB.
    const struct
    {
        uint32_t claimedBytes;
        int presentFrames;
        int expectedFrames; // 0: the decode fails
    } cases[] = {
        { 4'000'000u, 10, 10 }, { 20u, 10, 5 },          { 40u, 10, 10 },
        { 0xfffffff0u, 0, 0 },  { 0xfffffff0u, 10, 10 }, { 0x7ffffffcu, 3, 3 },
    };
    // The expected count is the smaller of claim and presence: a claim of 20 bytes is 5 frames of
    // 4 bytes though 10 are there, and a claim of 4,000,000 still gives the 10 present.
    for (const auto& c : cases)
    {
        const std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) c.presentFrames, 0.5f));
        auto file = encodeWav (channels, 48000.0);
        const auto putLE32 = [&file] (size_t offset, uint32_t value)
        {
            for (size_t b = 0; b < 4; ++b)
                file[offset + b] = (char) (uint8_t) (value >> (8 * b));
        };
        // The cap keeps the sum within 32 bits: 0xfffffff0 + 36 would wrap to 20, but is written
        // as 0xffffffff.
        putLE32 (4, juce::jmin (c.claimedBytes, 0xffffffffu - 36u) + 36u);
        putLE32 (40, c.claimedBytes);

        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        const bool ok = decodeWavBase64 (juce::Base64::toBase64 (file.getData(), file.getSize()), buffer, rate);
        const auto what = juce::String::toHexString ((juce::int64) c.claimedBytes) + " bytes claimed, "
                          + juce::String (c.presentFrames) + " frames present";
        EXPECT_EQ (ok, c.expectedFrames > 0) << what;
        if (! ok)
            continue;
        EXPECT_EQ (buffer.getNumSamples(), c.expectedFrames) << what;
        // The bound follows the real file and not the claim: 10 frames decode to 80 bytes, against
        // twice 84.
        EXPECT_LE ((size_t) buffer.getNumSamples() * (size_t) buffer.getNumChannels() * sizeof (float),
                   2 * file.getSize())
            << what << ": decoded 16-bit audio takes at most twice the file's bytes";
        EXPECT_NEAR (buffer.getSample (1, 0), 0.5f, 1.0e-4f) << what;
    }
}

TEST (DecodeBase64Strict, AcceptsPaddingOnlyAtTheEnd)
{
    juce::MemoryBlock out;
    ASSERT_TRUE (decodeBase64Strict ("TWE=", out));
    EXPECT_EQ (out.toString(), "Ma");
    ASSERT_TRUE (decodeBase64Strict ("TQ==", out));
    EXPECT_EQ (out.toString(), "M");
    ASSERT_TRUE (decodeBase64Strict ("TWFu", out));
    EXPECT_EQ (out.toString(), "Man");
    // A single character carries 6 bits, less than one byte, so no amount of padding makes it
    // valid.
    EXPECT_FALSE (decodeBase64Strict ("T===", out));
    EXPECT_FALSE (decodeBase64Strict ("TW=u", out));
    EXPECT_FALSE (decodeBase64Strict ("TWF-", out)); // URL-safe alphabet is not standard
}
