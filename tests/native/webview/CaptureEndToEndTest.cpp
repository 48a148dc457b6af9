// The product's own page in the editor's real web view, fed a take through the processor as a
// host would: a known two-bar loop played three times after a short silence while capturing.
// The page reads the take back ("capture.wav"), finds the loop in it and makes it the current
// loop, which the export strip's file name then carries.

#include "EditorOnScreen.h"
#include "TestSupport.h"
#include "audio/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tamberlo::test;

namespace
{
/// A starter loop of the page's own: two bars at 105 BPM, 48 kHz stereo.
juce::AudioBuffer<float> twoBarLoop()
{
    const auto file = juce::File (__FILE__).getParentDirectory().getChildFile (
        "../../../page/assets/starters/dusty-crates-105bpm.wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/// Environment variables set for a test's lifetime.
struct Environment
{
    explicit Environment (std::vector<std::pair<juce::String, juce::String>> settings) : names (settings.size())
    {
        for (size_t i = 0; i < settings.size(); ++i)
        {
            names[i] = settings[i].first;
            setenv (names[i].toRawUTF8(), settings[i].second.toRawUTF8(), 1);
        }
    }
    ~Environment()
    {
        for (const auto& name : names)
            unsetenv (name.toRawUTF8());
    }
    std::vector<juce::String> names;
};

/// Polls `condition` on the message thread for up to `seconds`.
bool eventuallyOnMessageThread (const std::function<bool()>& condition, double seconds)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        if (onMessageThread (condition))
            return true;
        juce::Thread::sleep (50);
    }
    return onMessageThread (condition);
}
} // namespace

TEST (CaptureEndToEnd, ATakeFromTheHostBecomesTheLoopFoundInIt)
{
    const TempFolder temp;
    const auto log = temp.folder.getChildFile ("bridge.log");
    // No tour over the page; the maker's servers are a closed port on this machine; the editor's
    // test-only log of the page's requests gives the phrases' lengths.
    const Environment environment ({ { "TAMBERLO_PAGE_QUERY", "tour=0" },
                                     { "TAMBERLO_API_BASE_URL", "http://127.0.0.1:9" },
                                     { "TAMBERLO_DOWNLOAD_SERVER_URL", "http://127.0.0.1:9" },
                                     { "TAMBERLO_BRIDGE_LOG", log.getFullPathName() } });

    const auto loop = twoBarLoop();
    ASSERT_EQ (loop.getNumSamples(), 219429) << "the starter loop is missing";

    auto processor = makeProcessor (48000.0, 512);
    FakePlayHead host;
    host.bpm = 105.0;
    host.playing = true;
    processor->setPlayHead (&host);

    auto editor = openEditorOnScreen (*processor);
    const auto exportName = [&] { return editor->getExportFilename(); };

    // The page is up once it has built the first starter's export.
    ASSERT_TRUE (eventuallyOnMessageThread ([&] { return exportName().startsWith ("Tamberlo Break"); }, 90.0))
        << "the page never built its first export";

    // The take: half a second of silence, then the loop three times, in host-sized blocks.
    processor->startCapture(); // as the page's capture key asks
    const int block = 512;
    const int silence = 24000;
    const int total = silence + 3 * loop.getNumSamples();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int at = 0; at < total; at += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const int t = at + i - silence;
                buffer.setSample (
                    c, i, t >= 0 && t < 3 * loop.getNumSamples() ? loop.getSample (c, t % loop.getNumSamples()) : 0.0f);
            }
        processor->processBlock (buffer, midi);
    }
    // The editor notices a take's end on its timer; let it see the capture running first.
    juce::Thread::sleep (300);
    processor->stopCapture();

    ASSERT_TRUE (eventuallyOnMessageThread ([&] { return exportName().startsWith ("DAW capture 1"); }, 60.0))
        << "the page never made the take its loop (export: " << onMessageThread (exportName) << ")";
    const auto name = onMessageThread (exportName);
    // Three plays of a two-bar loop hold a four-bar loop that repeats as well, and the longer
    // loop wins while it matches about as well.
    EXPECT_TRUE (name.startsWith ("DAW capture 1  auto-loop 4 bars - ")) << name;
    EXPECT_EQ (processor->getCapture().seconds() > 12.0, true);

    // The phrase handed to the preview voice after that is two bars at the take's tempo.
    const auto phraseSeconds = [&]
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        juce::Array<double> seconds;
        for (const auto& line : lines)
            if (line.contains (" previewBuffer loopEndSec="))
                seconds.add (line.fromFirstOccurrenceOf ("loopEndSec=", false, false).getDoubleValue());
        return seconds;
    };
    EXPECT_TRUE (eventuallyOnMessageThread (
        [&]
        { return std::abs (phraseSeconds().getLast() - 2.0 * 240.0 / 105.0) < 1e-3 && phraseSeconds().size() >= 2; },
        30.0))
        << "last phrase of " << phraseSeconds().getLast() << " s";

    onMessageThread ([&] { editor.reset(); });
    processor->setPlayHead (nullptr);
}
