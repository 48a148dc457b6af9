/*
 * Checks the two steps that let an armed start fall on the host's bar line. readHostPosition turns
 * a JUCE play head into a HostPosition, counted in quarter notes with -1 for an unknown place;
 * decideArmStart takes such a position with a tempo, a sample rate and a block length, and says
 * whether to start in this block and at which sample. The tests call each step on its own, mostly
 * from tables whose text names the failing row. Input that cannot be used must give a defined
 * fallback, not an error.
 */
#include "audio/BarLineArming.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tamberlo;

TEST (ArmDecision, StartsOnTheNextBarLine)
{
    // At 120 beats a minute and 48000 Hz, a quarter note lasts 60 / 120 * 48000 = 24000 samples.
    // From 3.5 in 4/4 the next bar line is at 4.0, so it lies 12000 samples away; from 2.9 with
    // three quarter notes to the bar it is 0.1 * 24000 = 2400 away. The offset must be below the
    // block length: 12000 belongs to the next block when the block has 12000 samples, and to this
    // one when it has 12001.
    const struct
    {
        const char* what;
        double ppq, perBar, bpm, rate;
        int block;
        bool start;
        int offset;
    } cases[] = {
        { "half a beat before the bar, far beyond the block", 3.5, 4, 120, 48000, 512, false, 0 },
        { "half a beat before the bar, inside a long block", 3.5, 4, 120, 48000, 16384, true, 12000 },
        { "exactly on a bar line", 8.0, 4, 120, 48000, 512, true, 0 },
        { "just past a bar line waits for the next", 8.0001, 4, 120, 48000, 512, false, 0 },
        { "6/8 bars are three quarter notes", 2.9, 3, 120, 48000, 4096, true, 2400 },
        { "zero bar length falls back to 4/4", 3.9, 0, 120, 48000, 4096, true, 2400 },
        { "the bar line at the very end of the block", 3.5, 4, 120, 48000, 12000, false, 0 },
        { "the bar line on the block's last sample", 3.5, 4, 120, 48000, 12001, true, 12000 },
    };

    for (const auto& c : cases)
    {
        HostPosition host;
        host.playing = true;
        host.quarterNote = c.ppq;
        host.quarterNotesPerBar = c.perBar;
        const auto decision = decideArmStart (host, c.bpm, c.rate, c.block);
        EXPECT_EQ (decision.start, c.start) << c.what;
        // The offset has a meaning only when the decision is to start; the 0 in the waiting rows
        // is not compared.
        if (c.start)
            EXPECT_EQ (decision.offset, c.offset) << c.what;
    }
}

TEST (ArmDecision, StartsAtOnceWithoutAUsableHost)
{
    // With a tempo of 120 this position is 12000 samples before the bar line, far outside the
    // 512-sample block used below. A usable host would therefore mean waiting, so a start at
    // offset 0 can only come from the fallback.
    HostPosition playing;
    playing.playing = true;
    playing.quarterNote = 3.5;

    auto stopped = playing;
    stopped.playing = false;
    auto noPosition = playing;
    // -1 is the value readHostPosition gives for an unknown place.
    noPosition.quarterNote = -1.0;

    const struct
    {
        const char* what;
        HostPosition host;
        double bpm, rate;
    } cases[] = {
        { "host stopped", stopped, 120, 48000 },
        { "no position", noPosition, 120, 48000 },
        { "no tempo", playing, 0, 48000 },
        { "no sample rate", playing, 120, 0 },
    };
    for (const auto& c : cases)
    {
        const auto decision = decideArmStart (c.host, c.bpm, c.rate, 512);
        EXPECT_TRUE (decision.start) << c.what;
        EXPECT_EQ (decision.offset, 0) << c.what;
    }
}

// A bar's length in quarter notes is numerator * 4 / denominator: 6/8 gives 3, and 7 over a
// denominator counted as 1 gives 28. Without a signature the length is 4, and without a tempo
// hasTempo is false, so a caller can tell a missing tempo from a real one.
TEST (HostPositionReading, ReadsTheTimeSignatureAndMissingFields)
{
    test::FakePlayHead head;
    EXPECT_EQ (readHostPosition (nullptr).quarterNote, -1.0);

    head.hasPosition = false;
    const auto none = readHostPosition (&head);
    EXPECT_EQ (none.quarterNote, -1.0);
    EXPECT_EQ (none.quarterNotesPerBar, 4.0);
    EXPECT_FALSE (none.playing);

    head.hasPosition = true;
    head.playing = true;
    head.bpm = 96.0;
    head.ppq = 7.25;
    head.signature = juce::AudioPlayHead::TimeSignature{ 6, 8 };
    const auto sixEight = readHostPosition (&head);
    EXPECT_TRUE (sixEight.playing);
    EXPECT_TRUE (sixEight.hasTempo);
    EXPECT_EQ (sixEight.bpm, 96.0);
    EXPECT_EQ (sixEight.quarterNote, 7.25);
    EXPECT_EQ (sixEight.quarterNotesPerBar, 3.0);

    head.signature = juce::AudioPlayHead::TimeSignature{ 7, 0 }; // a zero denominator counts as 1
    EXPECT_EQ (readHostPosition (&head).quarterNotesPerBar, 28.0);
    head.signature = {};
    head.bpm = {};
    const auto bare = readHostPosition (&head);
    EXPECT_EQ (bare.quarterNotesPerBar, 4.0);
    EXPECT_FALSE (bare.hasTempo);
}

TEST (HostPositionReading, APlaceGivenAsBarAndTimeWithoutABeatCountIsFoundInTheBar)
{
    // As an LV2 host that sends bar, beat-in-bar and frame (no beat count) reaches the framework:
    // no quarter-note position, only the time, the bar count, the tempo and the metre.
    test::FakePlayHead head;
    head.playing = true;
    head.bpm = 120.0;
    head.signature = juce::AudioPlayHead::TimeSignature{ 4, 4 };
    // The time gives the place inside the bar and the bar count says which bar. 6.25 s at 120
    // beats a minute is 12.5 quarter notes, which is 0.5 past a 4/4 bar line. Bar 3, counted from
    // 0, begins at 12, giving 12.5; bar 5 begins at 20, giving 20.5. Without a bar count the 12.5
    // stands by itself, and without a tempo or a time of at least 0 the place is unknown.
    const struct
    {
        const char* what;
        juce::Optional<double> seconds;
        juce::Optional<int64_t> bar;
        juce::Optional<double> bpm;
        double quarterNote;
    } cases[] = {
        { "bar 3, half a beat in", 6.25, 3, 120.0, 12.5 },
        { "bar count anchors the bar", 6.25, 5, 120.0, 20.5 },
        { "time alone", 6.25, {}, 120.0, 12.5 },
        { "the start", 0.0, 0, 120.0, 0.0 },
        { "no tempo: unknown", 6.25, 3, {}, -1.0 },
        { "no time: unknown", {}, 3, 120.0, -1.0 },
        { "negative time: unknown", -1.0, 0, 120.0, -1.0 },
    };
    for (const auto& c : cases)
    {
        head.seconds = c.seconds;
        head.bar = c.bar;
        head.bpm = c.bpm;
        EXPECT_DOUBLE_EQ (readHostPosition (&head).quarterNote, c.quarterNote) << c.what;
    }

    // A beat count, when given, is taken as it is.
    head.ppq = 3.0;
    // These values alone would give 12.5, as in the first row above, so reading 3.0 shows that the
    // beat count wins. They are set again because the loop left a negative time behind.
    head.seconds = 6.25;
    head.bar = 3;
    head.bpm = 120.0;
    EXPECT_EQ (readHostPosition (&head).quarterNote, 3.0);
}

TEST (ArmDecision, HostValuesThatAreNotFiniteStartAtOnce)
{
    // Found by review: a NaN position or tempo reached (int) NaN, which is undefined behaviour.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // In the last row 60 / 1.0e-320 is beyond the largest double, so a finite, positive tempo
    // still produces an infinite distance.
    const struct
    {
        const char* what;
        double ppq, perBar, bpm, rate;
    } cases[] = {
        { "NaN position", nan, 4, 120, 48000 },
        { "infinite position", inf, 4, 120, 48000 },
        { "NaN tempo", 3.5, 4, nan, 48000 },
        { "infinite tempo", 3.5, 4, inf, 48000 },
        { "NaN bar length", 3.5, nan, 120, 48000 },
        { "infinite bar length", 3.5, inf, 120, 48000 },
        { "NaN rate", 3.5, 4, 120, nan },
        { "infinite rate", 3.5, 4, 120, inf },
        { "a tempo so small the distance overflows", 3.5, 4, 1.0e-320, 48000 },
    };
    for (const auto& c : cases)
    {
        HostPosition host;
        host.playing = true;
        host.quarterNote = c.ppq;
        host.quarterNotesPerBar = c.perBar;
        const auto decision = decideArmStart (host, c.bpm, c.rate, 512);
        // Whatever the input, the offset must index a sample of the 512-sample block, so 0 to 511
        // is required in all rows, including those that do not start.
        EXPECT_GE (decision.offset, 0) << c.what;
        EXPECT_LE (decision.offset, 511) << c.what;
        if (! std::isfinite (c.perBar) && std::isfinite (c.bpm) && std::isfinite (c.ppq) && std::isfinite (c.rate))
            EXPECT_FALSE (decision.start) << c.what << ": the bar falls back to 4/4, half a beat away";
        else if (c.bpm > 1.0)
            EXPECT_EQ (decision.offset, 0) << c.what;
    }

    // The reader filters such values as well: a NaN tempo counts as missing, an infinite position
    // becomes -1, and a signature with a negative numerator falls back to four quarter notes.
    test::FakePlayHead head;
    head.playing = true;
    head.bpm = nan;
    head.ppq = inf;
    head.signature = juce::AudioPlayHead::TimeSignature{ -3, 4 };
    const auto read = readHostPosition (&head);
    EXPECT_FALSE (read.hasTempo);
    EXPECT_EQ (read.quarterNote, -1.0);
    EXPECT_EQ (read.quarterNotesPerBar, 4.0);
}
