/*
 * Picks one audio file from the command line and gives it out at most once per process.
 * takeForPage() filters by record type, takeFromCommandLine() enforces the single use, and
 * firstAudioFile() does the search without keeping state.
 */
#include "LaunchFiles.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace tamberlo::LaunchFiles
{

bool hasAudioExtension (const juce::String& name)
{
    for (const auto* extension : { ".wav", ".aif", ".aiff", ".mp3", ".m4a", ".flac", ".ogg" })
        if (name.endsWithIgnoreCase (extension))
            return true;
    return false;
}

juce::String firstAudioFile (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    bool optionsEnded = false;
    const int count = juce::jmin (arguments.size(), maxArguments);
    for (int i = 0; i < count; ++i)
    {
        const auto& argument = arguments[i];
        // Only the first "--" is a marker; after it, "-kick.wav" counts as a file name.
        if (! optionsEnded && argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (argument.isEmpty() || argument.getNumBytesAsUTF8() > (size_t) maxArgumentBytes
            || (! optionsEnded && argument.startsWithChar ('-')))
            continue;
        const auto file =
            juce::File::isAbsolutePath (argument) ? juce::File (argument) : workingDirectory.getChildFile (argument);
        if (hasAudioExtension (file.getFileName()) && file.existsAsFile())
            return file.getFullPathName();
    }
    return {};
}

juce::String takeFromCommandLine()
{
    static bool taken = false;
    // The flag is set before the search, so a search that finds nothing also uses up the one
    // chance.
    if (std::exchange (taken, true))
        return {};
    return firstAudioFile (juce::JUCEApplicationBase::getCommandLineParameterArray(),
                           juce::File::getCurrentWorkingDirectory());
}

juce::String takeForPage (const juce::var& record)
{
    // The command line is consulted only on a match, so other records do not use it up.
    return record.getProperty ("type", {}).toString() == "previewBuffer" ? takeFromCommandLine() : juce::String();
}

} // namespace tamberlo::LaunchFiles
