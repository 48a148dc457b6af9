// The bridge's routes to the processor: audition, kit and capture commands, and the records no route takes.

#include "BridgeFixture.h"

#include <gtest/gtest.h>

using namespace tamberlo;
using namespace tamberlo::test;

TEST (BridgeDispatch, UnknownMissingOrMiscasedTypesDoNothing)
{
    Bridge bridge;
    // Something has to be playing first, or a stop that got through by mistake would leave no
    // trace in mainPlaying.
    bridge.processor->previewPlay (1.0);
    // The type has to match letter for letter and be a string under "type" in an object: a number,
    // an array around the right word or the bare word itself does not count.
    for (const auto* json : { R"({"type": "previewstop"})", R"({"type": "PreviewStop"})", R"({"type": "nope"})",
                              R"({"kind": "previewStop"})", R"({"type": 7})", R"([1, 2])", R"("previewStop")",
                              R"({"type": ["previewStop"]})", "null" })
        bridge.send (json);
    EXPECT_TRUE (bridge.events.empty());
    EXPECT_EQ (bridge.processor->mainPlaying.load(), 1);

    bridge.send (R"({"type": "hostKey", "vk": 13, "up": false})");
    EXPECT_TRUE (bridge.events.empty());
    EXPECT_EQ (bridge.processor->mainPlaying.load(), 1);
}

TEST (BridgeDispatch, AuditionKitAndCaptureCommandsReachTheProcessor)
{
    Bridge bridge;
    auto& p = *bridge.processor;

    bridge.send (R"({"type": "previewPlay"})");
    EXPECT_EQ (p.mainPlaying.load(), 1);
    EXPECT_EQ (p.mainPosSec.load(), 0.0);
    // A negative offset is clamped, so -3 plays from 0, as does a missing one; 1.5 passes
    // unchanged.
    bridge.send (R"({"type": "previewPlay", "offsetSec": -3})");
    EXPECT_EQ (p.mainPosSec.load(), 0.0);
    bridge.send (R"({"type": "previewPlay", "offsetSec": 1.5})");
    EXPECT_EQ (p.mainPosSec.load(), 1.5);
    bridge.send (R"({"type": "previewArm", "offsetSec": -3})");
    EXPECT_EQ (p.armed.load(), 1);
    EXPECT_EQ (p.armFromSec.load(), 0.0) << "a negative arm position starts the loop at 0";
    // One stop ends both the playback and the armed start.
    bridge.send (R"({"type": "previewStop"})");
    EXPECT_EQ (p.mainPlaying.load(), 0);
    EXPECT_EQ (p.armed.load(), 0);

    bridge.send (R"({"type": "previewDuck", "on": true})");
    EXPECT_TRUE (p.duckInput.load());
    // A missing "on" reads as false here, while kitMidi below reads a missing "on" as true.
    bridge.send (R"({"type": "previewDuck"})");
    EXPECT_FALSE (p.duckInput.load());
    // The gain is capped at 4, so 10 becomes 4; without a value it goes back to 1.
    bridge.send (R"({"type": "previewGain", "gain": 10})");
    EXPECT_EQ (p.targetGain.load(), 4.0f);
    bridge.send (R"({"type": "previewGain"})");
    EXPECT_EQ (p.targetGain.load(), 1.0f);

    bridge.send (R"({"type": "kitMidi", "on": false, "velCurve": 10})");
    EXPECT_FALSE (p.getKit().kitMidiOn.load());
    bridge.send (R"({"type": "kitMidi"})");
    EXPECT_TRUE (p.getKit().kitMidiOn.load());

    bridge.send (R"({"type": "kitSample", "note": 36, "group": 1})",
                 { { "base64", frameworkWav (1, 100, 48000.0, 16, 0.5f) } });
    EXPECT_TRUE (p.getKit().kitLoaded[36].load());
    // A sample that does not decode leaves its note unloaded and sends no error; note 36 stays
    // loaded until kitClear.
    bridge.send (R"({"type": "kitSample", "note": 38, "base64": "not a wav"})");
    EXPECT_FALSE (p.getKit().kitLoaded[38].load());
    bridge.send (R"({"type": "kitClear"})");
    EXPECT_FALSE (p.getKit().kitLoaded[36].load());

    bridge.send (R"({"type": "startCapture"})");
    EXPECT_TRUE (p.getCapture().isCapturing());
    bridge.send (R"({"type": "stopCapture"})");
    EXPECT_FALSE (p.getCapture().isCapturing());
    // The list is not cleared during this test, so this covers all the commands above: none of
    // them is answered.
    EXPECT_TRUE (bridge.events.empty());
}

TEST (BridgeDispatch, PreviewBuffersPlayOnlyWhenTheyDecode)
{
    Bridge bridge;
    auto& p = *bridge.processor;
    // The play command is sent although this buffer gave no audio; the block has to come out
    // silent.
    bridge.send (R"({"type": "previewBuffer", "base64": "UklGRg==", "loopEndSec": 1})");
    bridge.send (R"({"type": "previewPlay"})");
    EXPECT_EQ (runBlock (p, 512).getMagnitude (0, 512), 0.0f) << "nothing loaded";

    // No second previewPlay is sent: the next block is heard as soon as a buffer that decodes has
    // arrived. It holds one second, 48000 frames at 48 kHz, of which the loop takes the first
    // half.
    bridge.send (R"({"type": "previewBuffer", "loopEndSec": 0.5})",
                 { { "base64", frameworkWav (2, 48000, 48000.0, 24, 0.5f) } });
    EXPECT_GT (runBlock (p, 512).getMagnitude (0, 512), 0.2f);

    p.previewStop();
    // The start of a shot is clamped like the offsets above: -1 becomes 0.
    bridge.send (R"({"type": "previewShot", "fromSec": -1})",
                 { { "base64", frameworkWav (1, 4800, 48000.0, 16, 0.25f) } });
    EXPECT_EQ (p.shotPlaying.load(), 1);
    EXPECT_EQ (p.shotPosSec.load(), 0.0);
    // No block has been rendered since the shot began, so shotPlaying would still be 1. Stopping
    // first lets the 0 below show that a numeric "base64" starts nothing.
    p.previewStop();
    bridge.send (R"({"type": "previewShot", "base64": 12})");
    EXPECT_EQ (p.shotPlaying.load(), 0);
}
