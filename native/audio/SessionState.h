#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace tamberlo
{

/// A copy of the stored session: the page's interface state and the loop being worked on.
struct SavedSession
{
    juce::String uiState;
    juce::String srcName;
    double srcBpm = 0.0;
    bool srcDemo = false;
    juce::MemoryBlock srcWav;
};

/// The session record the host stores with its project. Every field is read and written under
/// one recursive lock; the audio thread never touches it. Any thread.
class SessionState
{
public:
    SavedSession savedSession() const;

    void setUiState (const juce::String& json);

    /// Sets the source loop; the previous bytes come back through `bytes` and are released by
    /// the caller, outside the lock.
    void setSourceAudio (const juce::String& name, double bpm, bool demo, juce::MemoryBlock& bytes);

    /// The host's blob: a value tree "Sablewick", version 2, with the five fields ("srcWav" only
    /// for a stored non-demo loop).
    void writeBlob (juce::MemoryBlock& destination) const;

    /// Reads a blob written by writeBlob (any type name or version; missing properties take their
    /// defaults). Returns false and changes nothing when the bytes are not a value tree.
    bool readBlob (const void* data, int sizeInBytes);

    static constexpr int blobVersion = 2;

private:
    juce::CriticalSection sessionLock;
    SavedSession fields;
};

} // namespace tamberlo
