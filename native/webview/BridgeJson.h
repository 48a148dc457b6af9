#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tamberlo::webview
{

/// JSON text for bridge records, fast enough for records holding hundreds of megabytes of
/// base64 (the framework's JSON classes handle such strings a character at a time: about 4 s to
/// write and 1.5 s to read 100 MB).
///
/// Objects, arrays and strings are handled here; other values are written as the framework's
/// JSON writer writes them, and read as its reader reads them (integers that fit become int,
/// larger ones int64, numbers with a fraction or exponent double; null becomes void).
/// Any thread.
namespace bridgeJson
{
    /// The record as one line of JSON; void, undefined and numbers that are not finite become
    /// null.
    std::string write (const juce::var& record);

    /// The value of a JSON text, or void when the text is not valid JSON, nests deeper than 16
    /// levels or holds an object of more than 64 keys (no bridge record comes near either).
    /// Time and memory grow linearly with the text.
    juce::var read (const char* text, std::size_t size);
} // namespace bridgeJson

} // namespace tamberlo::webview
