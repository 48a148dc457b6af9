/*
 * Converts between juce::var trees and JSON text, moving long strings in whole runs instead of
 * character by character. Writing recurses through the tree and appends to one std::string,
 * leaving values with no case of their own to the framework's writer. Reading is recursive descent
 * over the caller's buffer: a Reader moves one cursor along the text, picks the parser from the
 * next character, and a value that fails returns false through the levels above it. A failed text
 * therefore yields void, not the part parsed so far. Calls share no mutable state, since each owns
 * its output string or Reader.
 */
#include "BridgeJson.h"
#include "Utf8.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tamberlo::webview::bridgeJson
{

namespace
{
    /// Bridge records are flat: the channel's envelope ({"id", "payload"}) around a record whose
    /// fields are numbers, strings and booleans. Nesting beyond these limits is refused.
    constexpr int maxDepth = 16;
    /// The largest record has about ten fields. The framework's objects find each name by a
    /// linear search and keep every name in the process-wide string pool for good, so an object
    /// of many thousands of keys takes quadratic time; 64 leaves room for every record.
    constexpr int maxKeysPerObject = 64;

    // Appends each run of plain bytes in one go and stops only where an escape is needed. Bytes of
    // 0x80 and above count as plain, so multi-byte UTF-8 passes through unchanged.
    void writeString (std::string& out, const char* text, std::size_t size)
    {
        static constexpr char hex[] = "0123456789abcdef";
        out += '"';
        std::size_t runStart = 0;
        for (std::size_t i = 0; i < size; ++i)
        {
            // Without the unsigned cast, bytes of 0x80 and above would be negative where char is
            // signed and be taken for control characters.
            const auto c = static_cast<unsigned char> (text[i]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            // Flush the run before the escaped byte and start the next one behind it. With a quote
            // at index 1 of a three-byte text, byte 0 is appended here, runStart becomes 2, and
            // the append after the loop adds the last byte.
            out.append (text + runStart, i - runStart);
            runStart = i + 1;
            switch (c)
            {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
            }
        }
        out.append (text + runStart, size - runStart);
        out += '"';
    }

    void writeValue (std::string& out, const juce::var& value)
    {
        if (value.isString())
        {
            // The local keeps the string alive while writeString reads its raw UTF-8 pointer.
            const auto& text = value.toString();
            writeString (out, text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
        else if (const auto* array = value.getArray())
        {
            out += '[';
            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out += ',';
                writeValue (out, array->getReference (i));
            }
            out += ']';
        }
        else if (auto* object = value.getDynamicObject())
        {
            out += '{';
            bool first = true;
            for (const auto& property : object->getProperties())
            {
                if (! first)
                    out += ',';
                first = false;
                const auto& name = property.name.toString();
                writeString (out, name.toRawUTF8(), name.getNumBytesAsUTF8());
                out += ':';
                writeValue (out, property.value);
            }
            out += '}';
        }
        else if (value.isVoid() || value.isUndefined())
            out += "null";
        else if (value.isDouble() && ! std::isfinite (static_cast<double> (value)))
            out += "null"; // JSON has no NaN or infinity; JSON.stringify writes null too
        else
            out += juce::JSON::toString (value, true).toStdString();
    }

    // Encodes one code point in one to four bytes: U+20AC takes the three-byte branch and becomes
    // e2 82 ac. A lone surrogate is not refused here but encoded in three bytes like its
    // neighbours; readString checks the finished bytes.
    void appendUtf8 (std::string& out, std::uint32_t codePoint)
    {
        if (codePoint < 0x80)
            out += static_cast<char> (codePoint);
        else if (codePoint < 0x800)
        {
            out += static_cast<char> (0xc0 | (codePoint >> 6));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            out += static_cast<char> (0xe0 | (codePoint >> 12));
            out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xf0 | (codePoint >> 18));
            out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
    }

    // Parses the range from `at` up to `end` without copying it, so the text must outlive the
    // Reader. The text needs no terminating null: the cursor is compared with `end` before it is
    // read. After a failed parse the cursor and the result are left as they were at that point and
    // must not be used.
    class Reader
    {
    public:
        Reader (const char* text, std::size_t size) : at (text), end (text + size) {}

        bool readDocument (juce::var& result)
        {
            if (! readValue (result, 0))
                return false;
            // Only white space may follow the value, so "1 2" is refused.
            skipSpace();
            return at == end;
        }

    private:
        const char* at;
        const char* end;

        void skipSpace()
        {
            while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
                ++at;
        }

        // Looks only at the word itself. In "truex" the word matches, and the leftover x then
        // fails in the caller, which expects a separator, a closing bracket or the end.
        bool readLiteral (const char* word)
        {
            const auto length = std::strlen (word);
            if (static_cast<std::size_t> (end - at) < length || std::memcmp (at, word, length) != 0)
                return false;
            at += length;
            return true;
        }

        bool readValue (juce::var& result, int depth)
        {
            // The outermost value has depth 0, so 16 nested arrays pass if the innermost is empty,
            // while an element inside it would have depth 16 and is refused. This also bounds the
            // recursion on the stack.
            if (depth >= maxDepth)
                return false;
            skipSpace();
            if (at == end)
                return false;
            switch (*at)
            {
                case '{': return readObject (result, depth);
                case '[': return readArray (result, depth);
                case '"':
                {
                    juce::String text;
                    if (! readString (text))
                        return false;
                    result = text;
                    return true;
                }
                case 't': result = true; return readLiteral ("true");
                case 'f': result = false; return readLiteral ("false");
                case 'n': result = juce::var(); return readLiteral ("null");
                default: return readNumber (result);
            }
        }

        bool readObject (juce::var& result, int depth)
        {
            ++at;
            auto* object = new juce::DynamicObject();
            // The var takes a counted reference at once, so every early return below frees the
            // object; the raw pointer stays valid while `result` holds it.
            result = juce::var (object);
            skipSpace();
            if (at < end && *at == '}')
                return ++at, true;
            for (int keys = 1;; ++keys)
            {
                // Counts keys as they are read, repeated names included: the 64th passes, and a
                // comma after it leads to a refusal here.
                if (keys > maxKeysPerObject)
                    return false;
                skipSpace();
                juce::String name;
                if (at == end || *at != '"' || ! readString (name))
                    return false;
                skipSpace();
                if (at == end || *at++ != ':')
                    return false;
                juce::var value;
                if (! readValue (value, depth + 1))
                    return false;
                // A repeated name replaces the earlier value.
                object->setProperty (name, value);
                skipSpace();
                if (at == end)
                    return false;
                if (*at == '}')
                    return ++at, true;
                if (*at++ != ',')
                    return false;
            }
        }

        bool readArray (juce::var& result, int depth)
        {
            ++at;
            juce::Array<juce::var> items;
            skipSpace();
            if (at < end && *at == ']')
            {
                ++at;
                result = items;
                return true;
            }
            for (;;)
            {
                juce::var value;
                // After a comma a value is required: in "[1,]" the bracket reaches readNumber,
                // which finds no digits and fails.
                if (! readValue (value, depth + 1))
                    return false;
                items.add (std::move (value));
                skipSpace();
                if (at == end)
                    return false;
                if (*at == ']')
                {
                    ++at;
                    result = std::move (items);
                    return true;
                }
                if (*at++ != ',')
                    return false;
            }
        }

        bool readHex4 (std::uint32_t& value)
        {
            // Checked once for all four digits, so the loop can advance without testing `end`
            // again.
            if (end - at < 4)
                return false;
            value = 0;
            for (int i = 0; i < 4; ++i)
            {
                const auto digit = tamberlo::hexDigitValue (*at++);
                if (digit < 0)
                    return false;
                value = (value << 4) | static_cast<std::uint32_t> (digit);
            }
            return true;
        }

        /// At the opening quote. Strings without escapes (base64, the common case for large
        /// ones) are taken in one piece.
        bool readString (juce::String& result)
        {
            const char* start = ++at;
            while (at < end && *at != '"' && *at != '\\')
                ++at;
            if (at == end)
                return false;
            if (*at == '"')
            {
                // JSON text is UTF-8; other bytes must not reach a juce::String (see isSafeUtf8).
                if (! isSafeUtf8 (start, static_cast<std::size_t> (at - start)))
                    return false;
                result = juce::String::fromUTF8 (start, static_cast<int> (at - start));
                ++at;
                return true;
            }

            // Reached at the first backslash: the part already scanned is copied, and the rest is
            // decoded behind it.
            std::string decoded (start, static_cast<std::size_t> (at - start));
            while (at < end && *at != '"')
            {
                if (*at != '\\')
                {
                    decoded += *at++;
                    continue;
                }
                if (++at == end)
                    return false;
                const char escape = *at++;
                switch (escape)
                {
                    case '"': decoded += '"'; break;
                    case '\\': decoded += '\\'; break;
                    case '/': decoded += '/'; break;
                    case 'b': decoded += '\b'; break;
                    case 'f': decoded += '\f'; break;
                    case 'n': decoded += '\n'; break;
                    case 'r': decoded += '\r'; break;
                    case 't': decoded += '\t'; break;
                    case 'u':
                    {
                        std::uint32_t unit = 0;
                        if (! readHex4 (unit))
                            return false;
                        if (unit >= 0xd800 && unit < 0xdc00 && end - at >= 6 && at[0] == '\\' && at[1] == 'u')
                        {
                            const auto* resume = at;
                            at += 2;
                            std::uint32_t low = 0;
                            if (readHex4 (low) && low >= 0xdc00 && low < 0xe000)
                                unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                            else
                                at = resume;
                        }
                        appendUtf8 (decoded, unit);
                        break;
                    }
                    default: return false;
                }
            }
            if (at == end)
                return false;
            ++at;
            // Checked after decoding, so that raw bytes and those built from escapes both pass the
            // test.
            if (! isSafeUtf8 (decoded.data(), decoded.size()))
                return false;
            result = juce::String::fromUTF8 (decoded.data(), static_cast<int> (decoded.size()));
            return true;
        }

        bool readNumber (juce::var& result)
        {
            const char* start = at;
            bool isDouble = false;
            if (at < end && *at == '-')
                ++at;
            while (
                at < end
                && ((*at >= '0' && *at <= '9') || *at == '.' || *at == 'e' || *at == 'E' || *at == '+' || *at == '-'))
            {
                isDouble = isDouble || *at == '.' || *at == 'e' || *at == 'E';
                ++at;
            }
            // Also the end for any character that starts no value, since readValue sends all of
            // those here.
            if (at == start || (at - start == 1 && *start == '-'))
                return false;

            // The C conversions need a terminated string, which the caller's buffer need not be.
            const std::string number (start, static_cast<std::size_t> (at - start));
            char* parsedEnd = nullptr;
            errno = 0;
            if (! isDouble)
            {
                // The scan above only collects characters, and the conversion must use them all:
                // "1-2" stops at the second minus here and again in strtod, and is refused. An
                // integer too large for 64 bits, such as 9223372036854775808, sets errno and is
                // read as a double instead.
                const auto integer = std::strtoll (number.c_str(), &parsedEnd, 10);
                if (errno == 0 && *parsedEnd == 0)
                {
                    // 2147483647 still becomes an int, 2147483648 an int64.
                    if (integer >= std::numeric_limits<int>::min() && integer <= std::numeric_limits<int>::max())
                        result = static_cast<int> (integer);
                    else
                        result = static_cast<juce::int64> (integer);
                    return true;
                }
                errno = 0;
            }
            const auto real = std::strtod (number.c_str(), &parsedEnd);
            if (*parsedEnd != 0)
                return false;
            result = real;
            return true;
        }
    };
} // namespace

std::string write (const juce::var& record)
{
    std::string out;
    writeValue (out, record);
    return out;
}

juce::var read (const char* text, std::size_t size)
{
    juce::var result;
    Reader reader (text, size);
    // `result` may be partly filled after a failure, so it is dropped. A text that is just null
    // gives void as well, so callers cannot tell the two apart.
    return reader.readDocument (result) ? result : juce::var();
}

} // namespace tamberlo::webview::bridgeJson
