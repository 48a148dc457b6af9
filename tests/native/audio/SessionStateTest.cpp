#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
juce::ValueTree treeOf (const juce::MemoryBlock& blob)
{
    return juce::ValueTree::readFromData (blob.getData(), blob.getSize());
}

juce::MemoryBlock bytesOf (size_t size, int seed)
{
    juce::MemoryBlock block (size);
    juce::Random random (seed);
    random.fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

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
    ASSERT_EQ (tree.getNumProperties(), 5);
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
    p->setSourceAudio ("Starter 3", 92.0, true, bytesOf (1000, 1));
    juce::MemoryBlock blob;
    p->getStateInformation (blob);
    EXPECT_FALSE (treeOf (blob).hasProperty ("srcWav"));
}

TEST (SessionState, RoundTripsAllFieldsWithAMultiMegabyteSource)
{
    auto p = makeProcessor();
    p->setUiState (R"({"fill":"d-01","page":2})");
    p->setSourceAudio ("Groove — 96 bpm.wav", 96.5, false, bytesOf (6 * 1024 * 1024 + 3, 2));

    juce::MemoryBlock blob;
    p->getStateInformation (blob);
    auto restored = makeProcessor();
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    expectSame (restored->savedSession(), p->savedSession());

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_TRUE (again == blob);
}

TEST (SessionState, ReadsAnotherTypeNameAsFarAsItsPropertiesGo)
{
    juce::ValueTree other ("SomethingElse");
    other.setProperty ("version", 7, nullptr);
    other.setProperty ("uiState", "{}", nullptr);
    other.setProperty ("srcName", "Loop", nullptr);
    other.setProperty ("srcWav", "not binary", nullptr);
    juce::MemoryOutputStream stream;
    other.writeToStream (stream);

    auto p = makeProcessor();
    p->setSourceAudio ("Old", 120.0, false, bytesOf (10, 3));
    p->setStateInformation (stream.getData(), (int) stream.getDataSize());
    const auto session = p->savedSession();
    EXPECT_EQ (session.uiState, "{}");
    EXPECT_EQ (session.srcName, "Loop");
    EXPECT_EQ (session.srcBpm, 0.0);
    EXPECT_FALSE (session.srcDemo);
    EXPECT_TRUE (session.srcWav.isEmpty());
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
    for (int seed = 0; seed < 200; ++seed)
        blobs.push_back (bytesOf ((size_t) (seed * 37 % 4000 + 2), seed));
    // A valid tree type followed by absurd counts: the framework's reader would try to
    // allocate or loop over them.
    const unsigned char hugeCounts[] = { 'X', 0, 4, 0xff, 0xff, 0xff, 0x7f };
    blobs.push_back (juce::MemoryBlock (hugeCounts, sizeof (hugeCounts)));
    const unsigned char hugeBinary[] = { 'X', 0, 1, 1, 'a', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8 };
    blobs.push_back (juce::MemoryBlock (hugeBinary, sizeof (hugeBinary)));
    for (const size_t cut : { (size_t) 1, (size_t) 10, good.getSize() / 2, good.getSize() - 1 })
        blobs.push_back (juce::MemoryBlock (good.getData(), cut));

    for (const auto& blob : blobs)
    {
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        // Random bytes can happen to form a tiny valid tree; the session then takes its fields,
        // so put the original back before the next try.
        const auto now = p->savedSession();
        if (now.uiState != before.uiState)
            p->setStateInformation (good.getData(), (int) good.getSize());
    }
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
    const auto firstCopy = first;
    state.setSourceAudio ("a", 90.0, false, first);
    EXPECT_TRUE (first.isEmpty());
    auto second = bytesOf (50, 7);
    state.setSourceAudio ("b", 91.0, false, second);
    EXPECT_TRUE (second == firstCopy);
}
