#include "SessionState.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tamberlo
{

namespace
{
    /// Walks a serialised value tree without building it, step for step as the framework's
    /// reader (juce::ValueTree::readFromStream) will, and refuses what that reader must not be
    /// given: a count or length that the remaining bytes cannot hold (the reader trusts them, so
    /// a corrupt or hostile blob could make it allocate gigabytes or loop for minutes), bytes
    /// that end inside a string, count or value, a count whose negation overflows, nesting
    /// deeper than `maxDepth`, and any tree the session cannot be: more than `maxProperties`
    /// properties, an array value of more elements than that, or any child at all. (The reader
    /// inserts each property by a linear search and keeps every name in the process-wide string
    /// pool, so 320,000 empty properties, a 3.5 MB blob, took minutes on the host's thread.)
    /// Everything else the reader copes with is let through, so a blob is read as far as its
    /// properties go: an empty property name is skipped, a count wider than four bytes reads as
    /// 0 and a negative count ends the tree, as in the reader.
    class TreeBlobChecker
    {
    public:
        TreeBlobChecker (const uint8_t* bytes, size_t size) : data (bytes), end (bytes + size) {}

        /// True when the framework's reader may be given the bytes.
        bool acceptable() { return tree (0) == Tree::read; }

    private:
        enum class Tree
        {
            read,    ///< a tree, walked as far as the reader will read it
            untyped, ///< a tree without a type: the reader returns an invalid tree
            refused  ///< the reader must not see these bytes
        };

        static constexpr int maxDepth = 64;
        /// The session writes six properties ("version", "uiState", "srcName", "srcBpm",
        /// "srcDemo", "srcWav"); this leaves room for a few more from a later version.
        static constexpr int maxProperties = 16;
        static constexpr uint8_t arrayMarker = 7;

        size_t remaining() const { return (size_t) (end - data); }

        Tree tree (int depth)
        {
            bool empty = false;
            if (depth > maxDepth || ! string (empty))
                return Tree::refused;
            if (empty)
                return Tree::untyped;
            int numProps = 0;
            if (! count (numProps))
                return Tree::refused;
            if (numProps < 0)
                return Tree::read; // the reader stops this tree here
            if (numProps > maxProperties)
                return Tree::refused;
            for (int i = 0; i < numProps; ++i)
            {
                if (! string (empty))
                    return Tree::refused;
                if (! empty && ! value (depth)) // an empty name is skipped without its value
                    return Tree::refused;
            }
            int numChildren = 0;
            if (! count (numChildren) || numChildren > 0)
                return Tree::refused; // the session has no children
            return Tree::read;
        }

        // A terminated string; `empty` when its first byte is the terminator (the reader's test).
        bool string (bool& empty)
        {
            const auto* terminator = static_cast<const uint8_t*> (std::memchr (data, 0, remaining()));
            if (terminator == nullptr)
                return false;
            empty = terminator == data;
            data = terminator + 1;
            return true;
        }

        // A compressed int as the reader reads it, refused when the bytes end inside it or it
        // is larger than the bytes left.
        bool count (int& result)
        {
            if (remaining() < 1)
                return false;
            const int numBytes = *data & 0x7f;
            const bool negative = (*data & 0x80) != 0;
            ++data;
            if (numBytes > 4)
            {
                result = 0; // the reader's answer for a count it cannot have written
                return true;
            }
            if (remaining() < (size_t) numBytes)
                return false;
            uint32_t bits = 0;
            for (int b = 0; b < numBytes; ++b)
                bits |= (uint32_t) data[b] << (8 * b);
            data += numBytes;
            const auto number = (int64_t) (int32_t) bits;
            if (negative && number == std::numeric_limits<int32_t>::min())
                return false;
            result = (int) (negative ? -number : number);
            return result < 0 || (size_t) result <= remaining();
        }

        bool value (int depth)
        {
            int numBytes = 0;
            if (! count (numBytes))
                return false;
            if (numBytes <= 0)
                return true; // void, nothing more read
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
                    if (depth > maxDepth || ! count (numElements) || numElements > maxProperties)
                        return false; // the session holds no arrays; a long one reads slower than linearly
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
    /// A property as text. The framework's own conversion of a NaN double is undefined
    /// behaviour (it casts it to int), so numbers that are not finite are spelt here.
    juce::String textOf (const juce::var& value)
    {
        if (value.isDouble() && ! std::isfinite ((double) value))
        {
            const double number = value;
            return std::isnan (number) ? "nan" : (number > 0 ? "inf" : "-inf");
        }
        return value.toString();
    }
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
        || ! TreeBlobChecker (static_cast<const uint8_t*> (data), (size_t) sizeInBytes).acceptable())
        return false;

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    const auto tree = juce::ValueTree::readFromStream (stream);
    if (! tree.isValid())
        return false;

    SavedSession read;
    read.uiState = textOf (tree.getProperty ("uiState", juce::String()));
    read.srcName = textOf (tree.getProperty ("srcName", juce::String()));
    read.srcBpm = (double) tree.getProperty ("srcBpm", 0.0);
    if (! std::isfinite (read.srcBpm))
        read.srcBpm = 0.0; // a tempo the page could not be sent (JSON has no infinity or NaN)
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
