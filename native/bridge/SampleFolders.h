#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tamberlo
{

/// One audio file offered to the page: its full path, its name without extension and its path
/// below its folder ("/"-separated).
struct SampleEntry
{
    juce::String path, name, rel;
};

/// A folder of picked samples: its full path, its name and its files.
struct SampleFolder
{
    juce::String path, name;
    std::vector<SampleEntry> files;
};

/// The sample files a folder scan lists and the "Add samples" dialog offers.
inline constexpr const char* sampleFilePatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";

/// Every sample file below `folder`, sub-folders searched to any depth, in the order the
/// directory search returns them, keeping the first `limit`. Message thread.
SampleFolder scanSampleFolder (const juce::File& folder, int limit = 4000);

/// Picked files (empty paths, missing files and folders left out) grouped by their parent
/// folder: groups ordered by the folder's full path, files in the order given.
std::vector<SampleFolder> groupPickedFiles (const juce::Array<juce::File>& chosen);

/// The "zkSamplesPicked" record: {"folders": [{"path", "name", "files": [{"path", "name", "rel"}]}]}.
juce::var samplesPickedRecord (const std::vector<SampleFolder>& folders);

} // namespace tamberlo
