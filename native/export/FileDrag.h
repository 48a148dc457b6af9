#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tamberlo
{

/// The folder under which external drags' files are written, this user's alone:
/// $XDG_RUNTIME_DIR when it names a folder of this user that others cannot write to, else
/// "tamberlo-<uid>" in the system's temporary folder (made private by writeDragFile). Any thread.
juce::File dragTempFolder();

/// Writes an export's bytes (base64) as the file an external drag carries: `fileName` made a
/// legal single name inside the "Sablewick" folder of `tempFolder`, any file of that name
/// replaced. `tempFolder` is made (mode 0700) when missing and must be this user's and not
/// writable by others; "Sablewick" is made when missing, must be this user's, and gets mode
/// 0700; a symbolic link in place of either is refused, never followed. Returns the file
/// written; nothing when the text is not valid base64 or the folder or file cannot be written
/// (logged), so no drag ever offers a path that may not exist. Message thread.
std::optional<juce::File>
writeDragFile (const juce::File& tempFolder, const juce::String& fileName, const juce::String& base64);

/// The RFC 8089 "file" URI of an absolute path: "file://" and the path with every byte of its
/// UTF-8 form percent-encoded (upper-case hex) except the unreserved characters
/// A–Z a–z 0–9 - . _ ~ and the separator "/". Export names hold spaces (" - "), which a
/// text/uri-list must not carry raw. Any thread.
juce::String fileUri (const juce::File& file);

/// Starts the framework's external drag of one file (moving not allowed, `source` as the drag's
/// source), announced by its percent-encoded file URI; `ended` runs when the drag is over,
/// whatever its outcome. Returns whether the drag started. Message thread.
bool startFileDrag (const juce::File& file, juce::Component& source, std::function<void()> ended);

/// The full paths of the files on the system's drag pasteboard, in its order. The desktops this
/// program runs on have no such pasteboard for a web view's drops, so the list is empty.
juce::StringArray filesOnDragPasteboard();

} // namespace tamberlo
