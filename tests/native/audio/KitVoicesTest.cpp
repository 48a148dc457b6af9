/*
 * Checks the voices that play kit samples from MIDI notes. setKitSample stores a sample under a
 * note, processBlock turns each note-on into a voice and mixes it into the output, and outside the
 * standalone wrapper a HitEvent is queued for the note. Voices keep playing from block to block,
 * so several tests run short blocks in a row and then look at the sound, the voice table or the
 * queue. The kit samples hold simple known values, so expected levels can be worked out by hand.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
// Runs one block holding the given note-ons, each a pair of note and sample position. The input is
// silent, so what comes back is the kit's sound alone.
juce::AudioBuffer<float>
process (SablewickProcessor& p, int samples, std::initializer_list<std::pair<int, int>> notesAt, int velocity = 127)
{
    auto buffer = constantBuffer (2, samples, 0.0f);
    juce::MidiBuffer midi;
    for (const auto& [note, at] : notesAt)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), at);
    p.processBlock (buffer, midi);
    return buffer;
}
} // namespace

TEST (KitVoices, VelocityCurveAndItsClamp)
{
    EXPECT_NEAR (KitVoices::velocityGain (127, 1.0f), 0.9f, 1.0e-6f);
    // At a curve of 1 the gain is 0.9 * (velocity / 127) to the power 1.5: for 64 that is 0.9 *
    // 0.504^1.5, about 0.322, and for 127 it is 0.9.
    EXPECT_NEAR (KitVoices::velocityGain (64, 1.0f), 0.9 * std::pow (64.0 / 127.0, 1.5), 1.0e-6);
    EXPECT_NEAR (KitVoices::velocityGain (64, 1.0f), 0.32f, 0.005f);
    EXPECT_NEAR (KitVoices::velocityGain (200, 1.0f), 0.9f, 1.0e-6f) << "velocities above 127 count as 127";

    KitVoices kit;
    // The stored curve is kept between 0.25 and 4. A NaN cannot be put in that range by comparing,
    // so it is replaced by 1.
    const struct
    {
        float requested, stored;
    } cases[] = { { 0.1f, 0.25f }, { 9.0f, 4.0f }, { 2.0f, 2.0f }, { std::nanf (""), 1.0f } };
    for (const auto& c : cases)
    {
        kit.setVelCurve (c.requested);
        EXPECT_EQ (kit.getVelCurve(), c.stored);
    }
}

TEST (KitVoices, NoteOnStartsExactlyAtItsSamplePosition)
{
    auto p = makeProcessor();
    p->setKitSample (38, constantBuffer (1, 4800, 1.0f), 48000.0, 0);
    const auto out = process (*p, 512, { { 38, 100 } });
    EXPECT_EQ (out.getSample (0, 99), 0.0f);
    // Full velocity gives a gain of 0.9 on a sample of 1.0, starting at exactly position 100;
    // sample 99 above is still silent.
    EXPECT_NEAR (out.getSample (0, 100), 0.9f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 511), 0.9f, 1.0e-6f) << "mono kit samples feed both channels";
    tamberlo::HitEvent hit;
    ASSERT_TRUE (p->hitQueue.pop (hit));
    EXPECT_EQ (hit.note, 38);
    EXPECT_EQ (hit.velocity, 127);
    EXPECT_TRUE (hit.played);
}

TEST (KitVoices, ChokeGroupFadesTheOtherNoteOverThirtyMilliseconds)
{
    auto p = makeProcessor();
    // The last argument is the choke group. Both notes are in group 1, so starting one fades the
    // other.
    p->setKitSample (42, constantBuffer (1, 48000, 1.0f), 48000.0, 1);
    p->setKitSample (46, constantBuffer (1, 48000, 0.0f), 48000.0, 1); // silent, so only 42 is heard
    process (*p, 480, { { 46, 0 } });
    process (*p, 480, { { 42, 0 } });
    auto out = process (*p, 480, { { 46, 0 } });
    EXPECT_NEAR (out.getSample (0, 0), 0.9f, 1.0e-5f);
    // After 240 of the 1440 fade samples, 5/6 of the level is left, 0.75. The next block begins
    // 480 samples into the fade at 0.6, and its sample 960 is the 1440th, where the fade reaches
    // zero.
    EXPECT_NEAR (out.getSample (0, 240), 0.9f * (1.0f - 240.0f / 1440.0f), 1.0e-3f); // 30 ms = 1440 samples
    out = process (*p, 1440, {});
    EXPECT_NEAR (out.getSample (0, 0), 0.9f * (1.0f - 480.0f / 1440.0f), 1.0e-3f);
    EXPECT_EQ (out.getSample (0, 960), 0.0f) << "faded out after 30 ms";
}

TEST (KitVoices, RepeatedNoteRestartsItsVoice)
{
    auto p = makeProcessor();
    auto ramp = constantBuffer (1, 48000, 0.0f);
    for (int i = 0; i < 48000; ++i)
        ramp.setSample (0, i, (float) i / 48000.0f);
    p->setKitSample (36, std::move (ramp), 48000.0, 0);
    process (*p, 512, { { 36, 0 } });
    process (*p, 512, { { 36, 0 } });
    // A free voice has the note -1, so this counts the voices in use.
    int busy = 0;
    for (int v = 0; v < KitVoices::numVoices; ++v)
        busy += p->getKit().voice (v).note >= 0 ? 1 : 0;
    EXPECT_EQ (busy, 1);
    // The sample and the processor share one rate, so the position moves one step per output
    // sample. 512 means the second note began again from 0; a voice that had simply gone on would
    // be at 1024.
    EXPECT_NEAR (p->getKit().voice (0).pos, 512.0, 1.0e-9);
}

TEST (KitVoices, TwentyFifthNoteTakesTheVoiceThatPlayedLongest)
{
    auto p = makeProcessor();
    for (int n = 0; n < 25; ++n)
        p->setKitSample (n, constantBuffer (1, 96000, 0.1f), 48000.0, 0);
    // The samples are long enough that no voice ends by itself. When note 24 arrives, voice 0 has
    // played 24 * 64 = 1536 samples and voice 1 one block less, so voice 0 is the one to be
    // reused.
    for (int n = 0; n < 24; ++n)
        process (*p, 64, { { n, 0 } }); // voice n starts n blocks later than voice 0
    process (*p, 64, { { 24, 0 } });
    EXPECT_EQ (p->getKit().voice (0).note, 24);
    EXPECT_EQ (p->getKit().voice (1).note, 1);
}

TEST (KitVoices, ClearedSlotFreesItsVoiceAndBadNotesChangeNothing)
{
    auto p = makeProcessor();
    p->setKitSample (50, constantBuffer (2, 48000, 0.5f), 48000.0, 0);
    process (*p, 256, { { 50, 0 } });
    // The voice is still sounding when its sample is removed. The next block must give silence and
    // return the voice to -1, not read on from the old sample.
    p->clearKit();
    EXPECT_FALSE (p->getKit().kitLoaded[50].load());
    const auto out = process (*p, 256, {});
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (p->getKit().voice (0).note, -1);

    p->setKitSample (-1, constantBuffer (1, 100, 1.0f), 48000.0, 0);
    p->setKitSample (128, constantBuffer (1, 100, 1.0f), 48000.0, 0);
    p->setKitSample (60, constantBuffer (1, 1, 1.0f), 48000.0, 0);
    EXPECT_FALSE (p->getKit().kitLoaded[60].load()) << "one sample is not playable";
    tamberlo::HitEvent hit;
    // The hit from note 50 is still queued, so the queue is emptied first; otherwise the pop below
    // would return that one. A note without a playable sample is still reported, with `played`
    // false.
    while (p->hitQueue.pop (hit))
    {
    }
    process (*p, 256, { { 60, 10 } });
    ASSERT_TRUE (p->hitQueue.pop (hit));
    EXPECT_FALSE (hit.played);
}

TEST (KitVoices, MidiOffMeansNoHandlingAndTheStandaloneWritesNoHits)
{
    auto p = makeProcessor();
    p->setKitSample (38, constantBuffer (1, 4800, 1.0f), 48000.0, 0);
    p->setKitMidi (false, 1.0f);
    auto out = process (*p, 128, { { 38, 0 } });
    EXPECT_EQ (out.getMagnitude (0, 128), 0.0f);
    // With MIDI handling off the note is not even reported as unplayed: the queue stays empty.
    EXPECT_EQ (p->hitQueue.size(), 0);

    auto standalone = makeProcessor (48000.0, 512, juce::AudioProcessor::wrapperType_Standalone);
    standalone->setKitSample (38, constantBuffer (1, 4800, 1.0f), 48000.0, 0);
    out = process (*standalone, 128, { { 38, 0 } });
    EXPECT_NEAR (out.getSample (0, 0), 0.9f, 1.0e-6f);
    // The standalone plays the note but queues no hit for it.
    EXPECT_EQ (standalone->hitQueue.size(), 0);
}

TEST (KitVoices, ReadsNotesBesideSysExAndSkipsMalformedEvents)
{
    auto p = makeProcessor();
    p->setKitSample (38, constantBuffer (1, 4800, 1.0f), 48000.0, 0);
    p->setKitSample (40, constantBuffer (1, 4800, 1.0f), 48000.0, 0);

    juce::MidiBuffer midi;
    for (const int size : { 12, 66 })
    {
        std::vector<juce::uint8> sysEx ((size_t) size, 0x7f);
        sysEx.front() = 0xf0;
        sysEx.back() = 0xf7;
        midi.addEvent (sysEx.data(), size, 0);
    }
    // The note byte 0xa6 is 166, outside the MIDI range of 0 to 127. Dropping its top bit would
    // give 38, a note that has a sample, so an event that was masked instead of skipped would add
    // a second hit.
    const juce::uint8 highNoteByte[] = { 0x90, 0xa6, 0x40 }; // a data byte with its top bit set
    midi.addEvent (highNoteByte, 3, 1);
    midi.addEvent (juce::MidiMessage::noteOn (3, 40, (juce::uint8) 0), 2); // velocity 0: a note-off
    // Sent on channel 3, while the helper above uses channel 1: the kit answers to both.
    midi.addEvent (juce::MidiMessage::noteOn (3, 38, (juce::uint8) 127), 10);
    auto buffer = constantBuffer (2, 64, 0.0f);
    p->processBlock (buffer, midi);

    EXPECT_NEAR (buffer.getSample (0, 10), 0.9f, 1.0e-6f);
    tamberlo::HitEvent hit;
    ASSERT_TRUE (p->hitQueue.pop (hit));
    EXPECT_EQ (hit.note, 38);
    EXPECT_EQ (hit.velocity, 127);
    EXPECT_FALSE (p->hitQueue.pop (hit)) << "only the one note-on";
}
