/*
 * Checks what a session blob keeps and restores, both through SessionState directly and through
 * the processor's getStateInformation and setStateInformation. Blobs come from the processor
 * itself, from the framework's ValueTree writer, and from bytes spelled out by hand to reach odd
 * counts and lengths. A blob is either taken, with missing fields falling to their defaults, or
 * refused with the earlier session left whole. Tests of refusal therefore store recognisable
 * values first and compare with them afterwards.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
// Uses the framework's own reader, so the stored format is checked independently of the session's
// reading code.
juce::ValueTree treeOf (const juce::MemoryBlock& blob)
{
    return juce::ValueTree::readFromData (blob.getData(), blob.getSize());
}

// The same seed gives the same bytes in each run, so a failure can be repeated.
juce::MemoryBlock bytesOf (size_t size, int seed)
{
    juce::MemoryBlock block (size);
    juce::Random random (seed);
    random.fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

/// A hand-made session blob in the framework's binary tree format.
struct BlobBytes
{
    std::vector<uint8_t> bytes;

    // Takes ints so that values such as 0xff can be listed without a cast; each is cut to its low
    // byte. Returns the object so that calls can be chained in file order.
    BlobBytes& raw (std::initializer_list<int> values)
    {
        for (const int v : values)
            bytes.push_back ((uint8_t) v);
        return *this;
    }
    BlobBytes& text (const char* s) // with its terminator
    {
        bytes.insert (bytes.end(), s, s + std::strlen (s) + 1);
        return *this;
    }
    // The short form of a count: a 1 saying that one byte follows, then the value, so count (5) is
    // 01 05.
    BlobBytes& count (int n) { return raw ({ 1, n }); } // n < 128
    // A value is its size, a type marker (5 for a string) and the content. The size includes the
    // marker, and the text goes without a terminator, so "{}" is stored as 01 03 05 7B 7D.
    BlobBytes& stringProperty (const char* name, const char* value)
    {
        const auto length = (int) std::strlen (value);
        text (name).count (length + 1).raw ({ 5 });
        bytes.insert (bytes.end(), value, value + length);
        return *this;
    }
};

// Compares field by field so that a failure names the field. The audio goes through EXPECT_TRUE,
// which reports a mismatch without its bytes.
void expectSame (const SavedSession& a, const SavedSession& b)
{
    EXPECT_EQ (a.uiState, b.uiState);
    EXPECT_EQ (a.srcName, b.srcName);
    EXPECT_EQ (a.srcBpm, b.srcBpm);
    EXPECT_EQ (a.srcDemo, b.srcDemo);
    EXPECT_TRUE (a.srcWav == b.srcWav);
}
} // namespace

TEST (SessionState, FreshProcessorStoresVersionTwoWithDefaults)
{
    auto p = makeProcessor();
    juce::MemoryBlock blob;
    p->getStateInformation (blob);
    const auto tree = treeOf (blob);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Sablewick");
    // Asserted, because the loop below indexes five properties.
    ASSERT_EQ (tree.getNumProperties(), 5);
    // The order matters as well as the names: the binary form writes properties in tree order, so
    // moving one changes the saved bytes.
    const char* order[] = { "version", "uiState", "srcName", "srcBpm", "srcDemo" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), order[i]);
    EXPECT_EQ ((int) tree["version"], 2);
    EXPECT_EQ (tree["uiState"].toString(), "");
    EXPECT_EQ ((double) tree["srcBpm"], 0.0);
    EXPECT_FALSE ((bool) tree["srcDemo"]);
    EXPECT_FALSE (tree.hasProperty ("srcWav"));
}

TEST (SessionState, DemoSourcesNeverStoreAudio)
{
    auto p = makeProcessor();
    // Real audio is passed in, so its absence from the blob must come from the demo flag and not
    // from an empty source.
    p->setSourceAudio ("Starter 3", 92.0, true, bytesOf (1000, 1));
    juce::MemoryBlock blob;
    p->getStateInformation (blob);
    EXPECT_FALSE (treeOf (blob).hasProperty ("srcWav"));
}

TEST (SessionState, RoundTripsAllFieldsWithAMultiMegabyteSource)
{
    auto p = makeProcessor();
    p->setUiState (R"({"fill":"d-01","page":2})");
    // The name holds a character outside ASCII, and the size of 6,291,459 bytes is no multiple of
    // four, so text encoding and odd lengths are both covered.
    p->setSourceAudio ("Groove — 96 bpm.wav", 96.5, false, bytesOf (6 * 1024 * 1024 + 3, 2));

    juce::MemoryBlock blob;
    p->getStateInformation (blob);
    auto restored = makeProcessor();
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    expectSame (restored->savedSession(), p->savedSession());

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    // Saving again must give identical bytes, which also catches a field that compares equal but
    // is written with another type or in another place.
    EXPECT_TRUE (again == blob);
}

TEST (SessionState, ReadsAnotherTypeNameAsFarAsItsPropertiesGo)
{
    juce::ValueTree other ("SomethingElse");
    other.setProperty ("version", 7, nullptr);
    other.setProperty ("uiState", "{}", nullptr);
    other.setProperty ("srcName", "Loop", nullptr);
    // A string where binary data belongs is read as no audio; it does not make the whole blob
    // invalid.
    other.setProperty ("srcWav", "not binary", nullptr);
    juce::MemoryOutputStream stream;
    other.writeToStream (stream);

    auto p = makeProcessor();
    // These old values must not show through. An accepted blob replaces the whole session, so the
    // missing tempo reads as 0 and not as 120, and the ten old bytes go.
    p->setSourceAudio ("Old", 120.0, false, bytesOf (10, 3));
    p->setStateInformation (stream.getData(), (int) stream.getDataSize());
    const auto session = p->savedSession();
    EXPECT_EQ (session.uiState, "{}");
    EXPECT_EQ (session.srcName, "Loop");
    EXPECT_EQ (session.srcBpm, 0.0);
    EXPECT_FALSE (session.srcDemo);
    EXPECT_TRUE (session.srcWav.isEmpty());
}

TEST (SessionState, ReadsAsFarAsThePropertiesMatchAndRefusesWhatTheBytesCannotHold)
{
    // A blob is given to the framework's reader unless a count or length claims more than the
    // bytes hold; the rest is read as that reader reads it.
    const auto base = [] { return BlobBytes().text ("Other"); };
    // "uiState" and n − 1 more string properties.
    const auto withProperties = [&base] (int n)
    {
        // Each property is complete and short, so at 16 and 17 only the number of properties can
        // decide the outcome.
        auto blob = base().count (n);
        for (int i = 0; i < n; ++i)
            blob.stringProperty (i == 0 ? "uiState" : ("x" + std::to_string (i)).c_str(), "{p}");
        return blob.count (0);
    };
    struct Row
    {
        const char* what;
        BlobBytes blob;
        // What readBlob should return. The two fields below are what the session should hold
        // afterwards: "kept" when the blob is refused, an empty string when it is accepted without
        // that field.
        bool read;
        const char* uiState;
        const char* srcName;
    };
    // In a count the first byte says how many bytes follow, lowest first, and its high bit makes
    // the value negative: { 3, 0xff, 0xff, 0x7f } is 8,388,607 and { 0x81, 1 } is -1. In { 0x84,
    // 0, 0, 0, 0x80 } the magnitude is 0x80000000, which as an int has no negation. The binary
    // row's { 2, 0x10, 0x27, 8, 1, 2 } claims 0x2710 = 10,000 bytes, though only a few are left.
    const Row rows[] = {
        { "an empty property name is skipped without a value",
          base().count (3).text ("").stringProperty ("uiState", "{}").stringProperty ("srcName", "L").count (0), true,
          "{}", "L" },
        { "a value count wider than four bytes reads as no value",
          base().count (2).text ("srcBpm").raw ({ 0x05 }).stringProperty ("uiState", "{w}").count (0), true, "{w}",
          "" },
        { "a child count wider than four bytes reads as no children",
          base().count (1).stringProperty ("uiState", "{c}").raw ({ 0x7f, 9, 9, 9 }), true, "{c}", "" },
        { "a negative property count ends the tree (every field takes its default)",
          base().raw ({ 0x81, 1 }).stringProperty ("uiState", "{n}"), true, "", "" },
        { "a child (the session has none), even before a child without a type",
          base().count (1).stringProperty ("uiState", "{t}").count (3).text ("Kid").count (0).count (0).text (""),
          false, "kept", "kept" },
        { "more properties than the session has room for", withProperties (17), false, "kept", "kept" },
        { "as many properties as the session has room for", withProperties (16), true, "{p}", "" },
        { "an array value of 17 elements (the session has no arrays)",
          base()
              .count (2)
              .stringProperty ("uiState", "{a}")
              .text ("x")
              .count (19)
              .raw ({ 7, 1, 17 })
              .raw ({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 })
              .count (0),
          false, "kept", "kept" },
        { "an array value of 16 elements",
          base()
              .count (2)
              .stringProperty ("uiState", "{a}")
              .text ("x")
              .count (18)
              .raw ({ 7, 1, 16 })
              .raw ({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 })
              .count (0),
          true, "{a}", "" },
        { "a property count larger than the bytes left",
          base().raw ({ 4, 0xff, 0xff, 0xff, 0x7f }).stringProperty ("uiState", "{}"), false, "kept", "kept" },
        { "a binary value longer than the bytes left",
          base().count (1).text ("srcWav").raw ({ 2, 0x10, 0x27, 8, 1, 2 }).count (0), false, "kept", "kept" },
        { "a string value longer than the bytes left", base().count (1).text ("uiState").raw ({ 1, 100, 5, 'a' }),
          false, "kept", "kept" },
        { "an array count larger than the bytes left",
          base().count (1).text ("x").raw ({ 1, 2, 7, 4, 0xff, 0xff, 0xff, 0x7f }).count (0), false, "kept", "kept" },
        { "a child count larger than the bytes left",
          base().count (1).stringProperty ("uiState", "{}").raw ({ 3, 0xff, 0xff, 0x7f }), false, "kept", "kept" },
        { "a count whose negation overflows", base().raw ({ 0x84, 0, 0, 0, 0x80 }).count (0), false, "kept", "kept" },
        { "a name without its terminator", base().count (1).raw ({ 'u', 'i' }), false, "kept", "kept" },
        { "bytes ending inside a count", base().count (1).text ("uiState").raw ({ 2, 5 }), false, "kept", "kept" },
        { "a type without a name", BlobBytes().text ("").count (0).count (0), false, "kept", "kept" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        SessionState state;
        // Each row starts from a fresh session with known values, so one row's outcome cannot
        // carry over into the next.
        state.setUiState ("kept");
        juce::MemoryBlock kept (4);
        state.setSourceAudio ("kept", 90.0, false, kept);
        // The return value alone is not enough: the negative property count is accepted yet
        // empties both fields, while a refusal must leave both as they were.
        EXPECT_EQ (state.readBlob (row.blob.bytes.data(), (int) row.blob.bytes.size()), row.read);
        const auto session = state.savedSession();
        EXPECT_EQ (session.uiState, row.uiState);
        EXPECT_EQ (session.srcName, row.srcName);
        // What is let through, the framework's reader reads as a tree. (The refused rows are not
        // given to it: a count such as 0x7fffffff keeps it looping for minutes.)
        if (row.read)
            EXPECT_TRUE (juce::ValueTree::readFromData (row.blob.bytes.data(), row.blob.bytes.size()).isValid());
    }
}

TEST (SessionState, ABlobOfManyPropertiesIsRefusedAtOnceAndTheSessionStays)
{
    // 320,000 distinct empty properties (2.9 MB): the framework's reader inserts each one by a
    // linear search, which took over two minutes on the host's thread.
    constexpr int numProperties = 320000;
    BlobBytes blob;
    // 320,000 is 0x04E200, so the count's bytes are 03 00 E2 04. The three-byte form holds values
    // below 2^24.
    blob.text ("Sablewick").raw ({ 3, numProperties & 0xff, (numProperties >> 8) & 0xff, numProperties >> 16 });
    for (int i = 0; i < numProperties; ++i)
        blob.text (("p" + std::to_string (i)).c_str()).raw ({ 0 }); // a void value
    blob.count (0);

    auto p = makeProcessor();
    p->setUiState ("{\"kept\":true}");
    p->setSourceAudio ("Kept", 101.0, false, bytesOf (5000, 4));
    // Taken before the call, so the comparison at the end covers the audio bytes as well as the
    // text.
    const auto before = p->savedSession();

    const auto start = std::chrono::steady_clock::now();
    p->setStateInformation (blob.bytes.data(), (int) blob.bytes.size());
    const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start);
    // The time is printed and not asserted; the test passes or fails on the session staying as it
    // was.
    std::cout << "[ figures  ] setStateInformation of " << blob.bytes.size() << " bytes (" << numProperties
              << " properties): " << elapsed.count() << " ms\n";
    expectSame (p->savedSession(), before);
}

TEST (SessionState, NumbersThatAreNotFiniteReadWithoutUndefinedBehaviour)
{
    // Found by fuzzing: the framework's text of a NaN double casts it to int.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    juce::ValueTree tree ("Sablewick");
    // Doubles are stored under fields that are read as text, which forces the reader to turn NaN
    // and an infinity into strings. The framework's writer builds the blob, so its layout is
    // ordinary and only the values are unusual.
    tree.setProperty ("uiState", nan, nullptr);
    tree.setProperty ("srcName", -inf, nullptr);
    tree.setProperty ("srcBpm", inf, nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);

    SessionState state;
    // The blob must be accepted; the odd numbers are dealt with field by field below.
    ASSERT_TRUE (state.readBlob (stream.getData(), (int) stream.getDataSize()));
    const auto session = state.savedSession();
    EXPECT_EQ (session.uiState, "nan");
    EXPECT_EQ (session.srcName, "-inf");
    EXPECT_EQ (session.srcBpm, 0.0) << "a tempo that JSON cannot carry reads as missing";
}

TEST (SessionState, GarbageBlobsLeaveTheSessionUntouched)
{
    auto p = makeProcessor();
    p->setUiState ("{\"kept\":true}");
    p->setSourceAudio ("Kept", 101.0, false, bytesOf (5000, 4));
    const auto before = p->savedSession();

    juce::MemoryBlock good;
    p->getStateInformation (good);

    std::vector<juce::MemoryBlock> blobs;
    blobs.push_back ({});
    blobs.push_back (bytesOf (1, 5));
    // Sizes step by 37 and wrap at 4000: seed 0 gives 2 bytes, seed 108 gives 3998 and seed 109
    // gives 35. Size and content both follow from the seed.
    for (int seed = 0; seed < 200; ++seed)
        blobs.push_back (bytesOf ((size_t) (seed * 37 % 4000 + 2), seed));
    // A valid tree type followed by absurd counts: the framework's reader would try to
    // allocate or loop over them.
    const unsigned char hugeCounts[] = { 'X', 0, 4, 0xff, 0xff, 0xff, 0x7f };
    blobs.push_back (juce::MemoryBlock (hugeCounts, sizeof (hugeCounts)));
    // Type "X" with one property "a", whose value claims 0x7fffffff bytes but ends right after its
    // type marker.
    const unsigned char hugeBinary[] = { 'X', 0, 1, 1, 'a', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8 };
    blobs.push_back (juce::MemoryBlock (hugeBinary, sizeof (hugeBinary)));
    // Cuts of a valid blob: one byte is a name without its terminator, ten bytes are exactly
    // "Sablewick" and its terminator with no counts, and the last cut loses only the final byte.
    for (const size_t cut : { (size_t) 1, (size_t) 10, good.getSize() / 2, good.getSize() - 1 })
        blobs.push_back (juce::MemoryBlock (good.getData(), cut));

    for (const auto& blob : blobs)
    {
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        // Random bytes can happen to form a tiny valid tree; the session then takes its fields,
        // so put the original back before the next try.
        const auto now = p->savedSession();
        // uiState is enough to tell whether a blob was taken, because an accepted tree without
        // that field leaves it empty instead of keeping the old text.
        if (now.uiState != before.uiState)
            p->setStateInformation (good.getData(), (int) good.getSize());
    }
    // The cuts are tried again with a strict comparison, since none of them may change the
    // session. The loop above allows for a random blob that happens to be valid.
    for (const size_t cut : { (size_t) 1, (size_t) 10, good.getSize() / 2, good.getSize() - 1 })
    {
        p->setStateInformation (good.getData(), (int) cut);
        expectSame (p->savedSession(), before);
    }
    p->setStateInformation (nullptr, 0);
    expectSame (p->savedSession(), before);
}

TEST (SessionState, SetSourceAudioHandsBackThePreviousBytes)
{
    SessionState state;
    auto first = bytesOf (100, 6);
    // A copy is needed for the last check, because the call below empties `first`.
    const auto firstCopy = first;
    // The block is exchanged with the session's own: a new session has no audio, so `first` comes
    // back empty, and the second call hands back the 100 bytes stored here.
    state.setSourceAudio ("a", 90.0, false, first);
    EXPECT_TRUE (first.isEmpty());
    auto second = bytesOf (50, 7);
    state.setSourceAudio ("b", 91.0, false, second);
    EXPECT_TRUE (second == firstCopy);
}
