#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tamberlo
{

/// A name made legal as one file name: characters file systems refuse (the path separators
/// among them) removed and the length limited, so it never names a subfolder.
juce::String legalSingleFileName (const juce::String& name);

/// The file `legalName` in `folder`, or when that exists the first free "stem(k).ext" with
/// k = 2, 3, … (a stem already ending in "(m)" goes on from m + 1).
juce::File firstFreeFile (const juce::File& folder, const juce::String& legalName);

/// Writes `bytes` to the first free name for `name` in `folder`; the file written, or nothing
/// when the folder is missing or the write fails. Message thread.
std::optional<juce::File>
writeWithoutOverwriting (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes);

} // namespace tamberlo
