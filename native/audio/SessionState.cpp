#include "SessionState.h"

#include <cstring>
#include <limits>

namespace tamberlo
{

namespace
{
    /// Walks a serialised value tree without building it, refusing counts and lengths that the
    /// remaining bytes cannot hold. The framework's reader trusts those counts, so a corrupt or
    /// hostile blob could otherwise make it allocate gigabytes or loop for minutes.
    class TreeBlobChecker
    {
    public:
        TreeBlobChecker (const uint8_t* bytes, size_t size) : data (bytes), end (bytes + size) {}

        bool tree (int depth = 0)
        {
            if (depth > maxDepth || ! string (true))
                return false;
            int numProps = 0;
            if (! count (numProps))
                return false;
            for (int i = 0; i < numProps; ++i)
                if (! string (true) || ! value (depth))
                    return false;
            int numChildren = 0;
            if (! count (numChildren))
                return false;
            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;
            return true;
        }

    private:
        static constexpr int maxDepth = 64;
        static constexpr uint8_t arrayMarker = 7;

        size_t remaining() const { return (size_t) (end - data); }

        bool string (bool nonEmpty)
        {
            const auto* terminator = static_cast<const uint8_t*> (std::memchr (data, 0, remaining()));
            if (terminator == nullptr || (nonEmpty && terminator == data))
                return false;
            data = terminator + 1;
            return true;
        }

        // A compressed int that is not negative and not larger than the bytes left.
        bool count (int& result)
        {
            if (remaining() < 1)
                return false;
            const int numBytes = *data & 0x7f;
            const bool negative = (*data & 0x80) != 0;
            ++data;
            if (numBytes > 4 || remaining() < (size_t) numBytes)
                return false;
            uint32_t value = 0;
            for (int b = 0; b < numBytes; ++b)
                value |= (uint32_t) data[b] << (8 * b);
            data += numBytes;
            if ((negative && value != 0) || value > remaining() || value > (uint32_t) std::numeric_limits<int>::max())
                return false;
            result = (int) value;
            return true;
        }

        bool value (int depth)
        {
            int numBytes = 0;
            if (! count (numBytes))
                return false;
            if (numBytes == 0)
                return true;
            // Consume exactly what the framework's reader consumes for each marker.
            const uint8_t marker = *data++;
            size_t payload = (size_t) numBytes - 1;
            switch (marker)
            {
                case 1: payload = 4; break; // int
                case 6: payload = 8; break; // int64
                case 4: payload = 8; break; // double
                case 2:
                case 3: payload = 0; break; // booleans
                case arrayMarker:
                {
                    int numElements = 0;
                    if (depth > maxDepth || ! count (numElements))
                        return false;
                    for (int i = 0; i < numElements; ++i)
                        if (! value (depth + 1))
                            return false;
                    return true;
                }
                default: break; // strings, binary and unknown markers carry numBytes − 1 bytes
            }
            if (payload > remaining())
                return false;
            data += payload;
            return true;
        }

        const uint8_t* data;
        const uint8_t* end;
    };
} // namespace

SavedSession SessionState::savedSession() const
{
    const juce::ScopedLock lock (sessionLock);
    return fields;
}

void SessionState::setUiState (const juce::String& json)
{
    const juce::ScopedLock lock (sessionLock);
    fields.uiState = json;
}

void SessionState::setSourceAudio (const juce::String& name, double bpm, bool demo, juce::MemoryBlock& bytes)
{
    const juce::ScopedLock lock (sessionLock);
    fields.srcName = name;
    fields.srcBpm = bpm;
    fields.srcDemo = demo;
    fields.srcWav.swapWith (bytes);
}

void SessionState::writeBlob (juce::MemoryBlock& destination) const
{
    const auto session = savedSession();

    juce::ValueTree tree ("Sablewick");
    tree.setProperty ("version", blobVersion, nullptr);
    tree.setProperty ("uiState", session.uiState, nullptr);
    tree.setProperty ("srcName", session.srcName, nullptr);
    tree.setProperty ("srcBpm", session.srcBpm, nullptr);
    tree.setProperty ("srcDemo", session.srcDemo, nullptr);
    if (! session.srcDemo && ! session.srcWav.isEmpty())
        tree.setProperty ("srcWav", juce::var (session.srcWav), nullptr);

    destination.reset();
    juce::MemoryOutputStream stream (destination, false);
    tree.writeToStream (stream);
}

bool SessionState::readBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0
        || ! TreeBlobChecker (static_cast<const uint8_t*> (data), (size_t) sizeInBytes).tree())
        return false;

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    const auto tree = juce::ValueTree::readFromStream (stream);
    if (! tree.isValid())
        return false;

    SavedSession read;
    read.uiState = tree.getProperty ("uiState", juce::String()).toString();
    read.srcName = tree.getProperty ("srcName", juce::String()).toString();
    read.srcBpm = (double) tree.getProperty ("srcBpm", 0.0);
    read.srcDemo = (bool) tree.getProperty ("srcDemo", false);
    if (const auto* wav = tree.getProperty ("srcWav").getBinaryData())
        read.srcWav = *wav;

    {
        const juce::ScopedLock lock (sessionLock);
        std::swap (fields, read);
    }
    return true;
}

} // namespace tamberlo
