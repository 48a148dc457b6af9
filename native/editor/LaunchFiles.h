#pragma once

#include <juce_core/juce_core.h>

namespace tamberlo
{

/// Audio files the standalone app was started with: named on its command line, or handed over by
/// a file manager's "Open with" through the desktop entry (`Exec=tamberlo %F`). The first of them
/// is given to the page as if it had been dropped onto the window.
///
/// Arguments are only compared and looked up as paths: nothing is run, nothing reaches a shell.
namespace LaunchFiles
{
    /// At most this many arguments are looked at; a longer command line is read up to here.
    constexpr int maxArguments = 64;
    /// Longer arguments are not paths this program would open (Linux's PATH_MAX is 4096 bytes).
    constexpr int maxArgumentBytes = 4096;

    /// True when `name` ends (any case) in an extension the page decodes as audio: .wav, .aif,
    /// .aiff, .mp3, .m4a, .flac or .ogg.
    bool hasAudioExtension (const juce::String& name);

    /// Of the first `maxArguments` of `arguments`, the absolute path of the first that names an
    /// existing regular audio file (a relative path is taken from `workingDirectory`); empty when
    /// none does. Arguments beginning with "-" are options and skipped, except after "--"; empty
    /// and over-long arguments are skipped. Any thread.
    juce::String firstAudioFile (const juce::StringArray& arguments, const juce::File& workingDirectory);

    /// The first audio file on this process's command line (the framework's copy of argv, which
    /// only the standalone app's own main() fills), the first time it is asked for in this
    /// process; empty on every later call. Message thread.
    juce::String takeFromCommandLine();

    /// For a page record: on a "previewBuffer" (the page has shown a loop: the first starter at
    /// start-up), what takeFromCommandLine() answers; empty for any other record. Not on "ready":
    /// the first starter, still loading then, would replace a file handed over that early.
    /// Message thread.
    juce::String takeForPage (const juce::var& record);
} // namespace LaunchFiles

} // namespace tamberlo
