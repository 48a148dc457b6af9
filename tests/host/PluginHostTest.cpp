// Loads the built VST3 and LV2 bundles from disk through the framework's hosting classes, as a
// JUCE-based DAW would, and checks what a host sees of the plugin.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace
{
struct Bundle
{
    const char* formatName;
    const char* path;
};

const Bundle bundles[] = {
    { "VST3", TAMBERLO_VST3_BUNDLE },
    { "LV2", TAMBERLO_LV2_BUNDLE },
};

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

class PluginHost : public ::testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        format = makeFormat (GetParam().formatName);
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, GetParam().path);
        ASSERT_EQ (found.size(), 1) << "no plugin in " << GetParam().path;
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    return blob;
}
} // namespace

TEST_P (PluginHost, ReportsItsIdentity)
{
    EXPECT_EQ (description.name, "Tamberlo");
    EXPECT_EQ (description.version, "0.1.61");
    EXPECT_FALSE (description.isInstrument);
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Tamberlo");
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_P (PluginHost, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set in, out;
        bool ok;
    } layouts[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& l : layouts)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (l.in);
        buses.outputBuses.add (l.out);
        EXPECT_EQ (plugin->setBusesLayout (buses), l.ok) << l.in.getDescription() << " → " << l.out.getDescription();
    }
}

TEST_P (PluginHost, PassesAudioThroughUnchanged)
{
    auto plugin = instantiate (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 256);
    juce::Random random (11);
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 256), input (2, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        buffer.makeCopyOf (input);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "block " << block << " channel " << c;
    }
    plugin->releaseResources();
}

TEST_P (PluginHost, StateWithAMultiMegabyteSourceSurvivesAFreshInstance)
{
    juce::ValueTree tree ("Sablewick");
    tree.setProperty ("version", 2, nullptr);
    tree.setProperty ("uiState", R"({"fill":"p-07"})", nullptr);
    tree.setProperty ("srcName", "Break 94.wav", nullptr);
    tree.setProperty ("srcBpm", 94.0, nullptr);
    tree.setProperty ("srcDemo", false, nullptr);
    juce::MemoryBlock audio (5 * 1024 * 1024 + 1);
    juce::Random (3).fillBitsRandomly (audio.getData(), audio.getSize());
    tree.setProperty ("srcWav", juce::var (audio), nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    const auto blob = stream.getMemoryBlock();

    auto first = instantiate();
    ASSERT_NE (first, nullptr);
    first->setStateInformation (blob.getData(), (int) blob.getSize());
    const auto saved = stateOf (*first);
    EXPECT_TRUE (saved == blob);

    auto second = instantiate();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (stateOf (*second) == blob);

    const char garbage[] = "\x01\xff\xff\xff\x7f not a tree";
    second->setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_TRUE (stateOf (*second) == blob);
}

INSTANTIATE_TEST_SUITE_P (Bundles,
                          PluginHost,
                          ::testing::ValuesIn (bundles),
                          [] (const auto& info) { return std::string (info.param.formatName); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
