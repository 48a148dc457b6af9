#pragma once

#include <juce_core/juce_core.h>

namespace tamberlo
{

/// The files the user last dropped onto the editor, kept so that the page can ask for their
/// paths ("dragPaths") right after the drop and have them read by path ("readSample").
///
/// Only absolute paths of existing regular files are kept. A drop is held for `holdMs` after it
/// happened and is forgotten as soon as another drag enters or leaves the window, so a later
/// request never sees the paths of an earlier drop. Message thread.
class DroppedFiles
{
public:
    /// How long the page has, after a drop, to ask for the paths: it asks at once, so this only
    /// needs to outlast a busy message thread.
    static constexpr double holdMs = 10'000.0;

    /// The paths of `files` that name existing regular files by an absolute path, in their order,
    /// each once.
    static juce::StringArray acceptable (const juce::StringArray& files)
    {
        juce::StringArray kept;
        for (const auto& path : files)
        {
            if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
                continue;
            const juce::File file (path);
            if (file.existsAsFile())
                kept.addIfNotAlreadyThere (file.getFullPathName());
        }
        return kept;
    }

    /// Keeps `paths` (already filtered) as the latest drop, made at `nowMs`.
    void remember (const juce::StringArray& paths, double nowMs)
    {
        dropped = paths;
        droppedAtMs = nowMs;
    }

    /// A new drag entered or a drag left: the earlier drop no longer applies.
    void forget() { dropped.clear(); }

    /// The latest drop's paths while it is fresh at `nowMs`; empty after `holdMs` or `forget`.
    juce::StringArray current (double nowMs) const
    {
        if (dropped.isEmpty() || nowMs - droppedAtMs > holdMs || nowMs < droppedAtMs)
            return {};
        return dropped;
    }

private:
    juce::StringArray dropped;
    double droppedAtMs = 0.0;
};

} // namespace tamberlo
