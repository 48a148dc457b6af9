/*
 * Drives the editor's MIDI relay and the device list sync, and checks what the page would receive.
 * The fixture replaces the editor's outlet to the page with a vector of records. Notes go in
 * through the relay's MIDI callback or straight into the processor's hit queue, and come out when
 * the message loop runs or a test calls the relay's timer callback itself.
 */
#include "TestSupport.h"
#include "editor/MidiInputSync.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
struct TapFixture
{
    std::unique_ptr<SablewickProcessor> processor = makeProcessor();
    std::unique_ptr<SablewickEditor> editor = std::make_unique<SablewickEditor> (*processor);
    std::vector<juce::var> hits;

    TapFixture()
    {
        editor->emitForTesting = [this] (const juce::Identifier& id, const juce::var& record)
        {
            if (id == juce::Identifier ("zkMidiIn"))
                hits.push_back (record);
        };
    }

    void play (const juce::MidiMessage& message)
    {
        editor->getMidiRelay().handleIncomingMidiMessage (nullptr, message);
    }
};
} // namespace

TEST (MidiTap, OnlyNoteOnsWithVelocityReachThePage)
{
    TapFixture f;
    f.processor->setKitSample (36, constantBuffer (1, 100, 0.5f), 48000.0, 0);
    // A note-on with velocity 0 means note-off in MIDI, so it must not count as a hit.
    f.play (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 0));
    f.play (juce::MidiMessage::noteOff (10, 36, (juce::uint8) 64));
    f.play (juce::MidiMessage::controllerEvent (1, 7, 100));
    f.play (juce::MidiMessage::midiClock());
    f.play (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100));
    f.play (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 1));
    // With kit MIDI off, note 36 is still reported, but with played false although its sample is
    // set.
    f.processor->setKitMidi (false, 1.0f);
    f.play (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 127));
    pumpMessagesFor (50);

    ASSERT_EQ (f.hits.size(), 3u);
    const struct
    {
        int note, velocity;
        bool played;
    } expected[] = { { 36, 100, true }, { 38, 1, false }, { 36, 127, false } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ ((int) f.hits[i]["note"], expected[i].note);
        EXPECT_EQ ((int) f.hits[i]["velocity"], expected[i].velocity);
        EXPECT_EQ ((bool) f.hits[i]["played"], expected[i].played) << i;
    }
}

TEST (MidiTap, NotesArrivingAsTheEditorClosesAreDropped)
{
    TapFixture f;
    f.play (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90));
    // The note is already in but the message loop has not run, so the pump below must not deliver
    // it.
    f.editor.reset();
    pumpMessagesFor (50);
    EXPECT_TRUE (f.hits.empty());
}

TEST (HitPump, HandsOnAtMostSixteenHitsPerTickOldestFirst)
{
    TapFixture f;
    for (int i = 0; i < 40; ++i)
        f.processor->hitQueue.push ({ i, 100, i % 2 == 0 });
    // Ticks take 16, 16 and then the last 8 of the 40 hits; the fourth finds the queue empty and
    // adds nothing.
    for (const size_t expected : { 16u, 32u, 40u, 40u })
    {
        f.editor->getMidiRelay().timerCallback();
        EXPECT_EQ (f.hits.size(), expected);
    }
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ ((int) f.hits[(size_t) i]["note"], i);
        EXPECT_EQ ((bool) f.hits[(size_t) i]["played"], i % 2 == 0);
    }
    EXPECT_FALSE (f.editor->getMidiRelay().isTimerRunning()) << "the plugin declares no MIDI input";
}

TEST (MidiInputSync, EnablesEachDeviceOnceAndListsTheEnabledOnes)
{
    juce::StringArray enabled, seen;
    const auto isEnabled = [&] (const juce::String& id) { return enabled.contains (id); };
    const auto enable = [&] (const juce::String& id) { enabled.addIfNotAlreadyThere (id); };

    juce::Array<juce::MidiDeviceInfo> devices;
    devices.add ({ "Keys", "k" });
    devices.add ({ "Pads", "p" });
    EXPECT_EQ (syncMidiInputList (devices, seen, isEnabled, enable), juce::StringArray ("Keys", "Pads"));

    // Device p stays in seen, so the next sync does not enable it again, while n is unseen and
    // gets enabled.
    enabled.removeString ("p"); // switched off by the user in the settings
    devices.add ({ "New Keys", "n" });
    EXPECT_EQ (syncMidiInputList (devices, seen, isEnabled, enable), juce::StringArray ("Keys", "New Keys"));

    // Keys is still in enabled, but the list follows the devices present, so it drops out.
    devices.remove (0); // unplugged
    EXPECT_EQ (syncMidiInputList (devices, seen, isEnabled, enable), juce::StringArray ("New Keys"));
    EXPECT_EQ (midiDeviceIdentifiers (devices), juce::StringArray ("p", "n"));
}
