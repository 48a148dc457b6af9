#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tamberlo
{

/// Writes an export's bytes (base64) as the file an external drag carries: `fileName` made a
/// legal single name inside the "Sablewick" folder of `tempFolder` (made when missing), any
/// file of that name replaced. Returns the file, also when the write failed (the drag still
/// offers the path); nothing when the text is not valid base64. Message thread.
std::optional<juce::File>
writeDragFile (const juce::File& tempFolder, const juce::String& fileName, const juce::String& base64);

/// The full paths of the files on the system's drag pasteboard, in its order. The desktops this
/// program runs on have no such pasteboard for a web view's drops, so the list is empty.
juce::StringArray filesOnDragPasteboard();

} // namespace tamberlo
