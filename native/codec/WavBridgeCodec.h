#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace tamberlo
{

/// Decodes a whole WAV file carried as standard base64 (with "=" padding; whitespace or any
/// other character fails). On success sizes `out` to the file's channels and frames, sets
/// `outSampleRate` and returns true; a bad encoding, a body the WAV reader does not open or a
/// file without samples returns false and leaves both untouched. Never throws.
///
/// The frame count is limited to what the bytes present can hold (a header may claim far more),
/// so the decoded buffer takes at most 4 ÷ (bytes per sample) times the file's size.
///
/// Message thread.
bool decodeWavBase64 (const juce::String& base64, juce::AudioBuffer<float>& out, double& outSampleRate);

/// Strict standard base64 decoding into `out`. Returns false on any character outside the
/// alphabet, misplaced padding or a length that is not a multiple of four.
bool decodeBase64Strict (const juce::String& text, juce::MemoryBlock& out);

/// Encodes channels (equal lengths; the first one's length counts) as a 16-bit PCM WAV with a
/// 44-byte header and no other chunks. Full scale is ±32767, rounded half away from zero; the
/// rate is truncated to whole hertz in the header.
///
/// Any thread; allocates the whole file once.
juce::MemoryBlock encodeWav (const std::vector<std::vector<float>>& channels, double sampleRate);

/// Writes a buffer as a 32-bit IEEE float WAV with the framework's writer (no metadata) and
/// returns it as standard base64; empty when the writer cannot be made. Any thread.
juce::String encodeFloatWavBase64 (const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace tamberlo
