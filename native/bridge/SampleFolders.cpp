/*
 * Builds the sample lists offered to the page, either by searching one folder or by sorting
 * individually picked files under their parent folders. Both routes make their entries with the
 * same helper and yield the same folder structure, which the last function turns into a record.
 */
#include "SampleFolders.h"

#include "codec/BridgeRecord.h"

#include <algorithm>
#include <map>

namespace tamberlo
{
namespace
{
    SampleEntry entryFor (const juce::File& file, const juce::File& folder)
    {
        // The page gets "/" on every platform: "Kicks\a.wav" below the folder becomes
        // "Kicks/a.wav". For picked files the folder is the direct parent, so this is just the
        // file name.
        return { file.getFullPathName(), file.getFileNameWithoutExtension(),
                 file.getRelativePathFrom (folder).replaceCharacter ('\\', '/') };
    }
} // namespace

SampleFolder scanSampleFolder (const juce::File& folder, int limit)
{
    SampleFolder result{ folder.getFullPathName(), folder.getFileName(), {} };
    for (const auto& found : juce::RangedDirectoryIterator (folder, true, sampleFilePatterns, juce::File::findFiles))
    {
        // Tested before adding, so a limit of 0 gives an empty list and the search stops as soon
        // as one file too many turns up.
        if ((int) result.files.size() >= limit)
            break;
        result.files.push_back (entryFor (found.getFile(), folder));
    }
    return result;
}

std::vector<SampleFolder> groupPickedFiles (const juce::Array<juce::File>& chosen)
{
    // Keyed by the exact text of the folder's path, so groups come out in plain text order.
    std::map<std::string, SampleFolder> groups;
    for (const auto& file : chosen)
    {
        if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
            continue;
        const auto folder = file.getParentDirectory();
        auto& group = groups[folder.getFullPathName().toStdString()];
        // Looking up a new folder creates a blank group, and its empty path marks it as still
        // needing its details.
        if (group.path.isEmpty())
            group = { folder.getFullPathName(), folder.getFileName(), {} };
        group.files.push_back (entryFor (file, folder));
    }
    std::vector<SampleFolder> result;
    for (auto& [path, group] : groups)
        result.push_back (std::move (group));
    return result;
}

juce::var samplesPickedRecord (const std::vector<SampleFolder>& folders)
{
    juce::Array<juce::var> list;
    for (const auto& folder : folders)
    {
        juce::Array<juce::var> files;
        for (const auto& entry : folder.files)
            files.add (makeRecord ({ { "path", entry.path }, { "name", entry.name }, { "rel", entry.rel } }));
        list.add (makeRecord ({ { "path", folder.path }, { "name", folder.name }, { "files", files } }));
    }
    return makeRecord ({ { "folders", list } });
}

} // namespace tamberlo
