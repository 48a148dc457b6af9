// The WAV bridge decode: base64 text from the page, decoded and read as a WAV file.
//
// The first byte picks the form: even, the rest is a file that is base64-encoded first (so the
// WAV reader sees arbitrary files); odd, the rest is the text itself (so the strict base64
// decoder sees arbitrary text).

#include "FuzzSupport.h"
#include "codec/WavBridgeCodec.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool rawText = (data[0] & 1) != 0;
    const auto* body = data + 1;
    const auto bodySize = size - 1;

    juce::String text;
    size_t fileSize = 0;
    if (rawText)
    {
        // Base64 text reaches the decoder from the bridge JSON reader, which lets only UTF-8 through.
        if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (body), (int) bodySize))
            return 0;
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (body), (int) bodySize);
        juce::MemoryBlock decoded;
        if (tamberlo::decodeBase64Strict (text, decoded))
        {
            // Strict base64: four characters for every three bytes, padding included.
            FUZZ_CHECK (text.getNumBytesAsUTF8() % 4 == 0);
            FUZZ_CHECK (decoded.getSize() <= text.getNumBytesAsUTF8() / 4 * 3);
        }
        fileSize = decoded.getSize();
    }
    else
    {
        text = juce::Base64::toBase64 (body, bodySize);
        fileSize = bodySize;
    }

    juce::AudioBuffer<float> buffer (1, 1);
    double rate = -1.0;
    if (tamberlo::decodeWavBase64 (text, buffer, rate))
    {
        // Never more samples than the bytes present can hold, and never an empty file.
        FUZZ_CHECK (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0);
        FUZZ_CHECK ((size_t) buffer.getNumChannels() * (size_t) buffer.getNumSamples() <= fileSize);
    }
    else
    {
        // A failure leaves both untouched.
        FUZZ_CHECK (buffer.getNumChannels() == 1 && buffer.getNumSamples() == 1);
        FUZZ_CHECK (rate == -1.0);
    }
    return 0;
}
