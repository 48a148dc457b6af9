// The bridge's background jobs: "stretchAudio" and "readSample" on the bounded pool, and answers that outlive the
// editor.

#include "BridgeFixture.h"
#include "bridge/ServiceJobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sys/stat.h>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
/// A "readSample" request and the one field its answer must hold.
struct SampleCase
{
    // Sent exactly as written, so a case can hold a relative or an empty path.
    juce::String path;
    // Either "base64" for a file that is read or "error" for one that is refused.
    const char* field;
    juce::String value;
};

/// Sends one "readSample" per case (its index as the id), waits for every answer and checks each
/// against its case; `answers` gets them in completion order.
template <size_t n>
void readSamples (Bridge& bridge, const SampleCase (&cases)[n], std::vector<juce::var>& answers)
{
    // All requests go out before any answer is awaited, so the number of cases must stay within
    // what the pool accepts; beyond that, answers turn into "busy".
    for (size_t i = 0; i < n; ++i)
        bridge.send (R"({"type": "readSample"})", { { "id", (int) i }, { "path", cases[i].path } });
    // awaitAnswers returns every "zkSampleData" event recorded so far, so the count below holds
    // only on a bridge that has not read samples before.
    const auto events = bridge.awaitAnswers ("zkSampleData");
    ASSERT_EQ (events.size(), n);
    for (const auto& event : events)
    {
        // Answers come in completion order, so the echoed id, not the position, leads back to the
        // case.
        const auto& c = cases[(size_t) event.record["id"].toString().getIntValue()];
        EXPECT_EQ (event.record[c.field].toString(), c.value) << c.path;
        answers.push_back (event.record);
    }
}
} // namespace

// The events are checked right after each send, without pumping messages, so a refusal that came
// by way of a background job would fail here.
TEST (BridgeDispatch, BadStretchRequestsAreAnsweredAtOnce)
{
    Bridge bridge;
    const auto wav = frameworkWav (1, 480, 48000.0, 16, 0.5f);
    // The length of a result is the clip's length divided by the ratio. For r8, 480 / 0.0624 is
    // about 7692 frames, just over 16 times 480 = 7680. For r9 the factor is only about 14.3, but
    // 48000 frames at 1000 Hz last 48 seconds and would become about 686, over the 600 allowed.
    // For r11 the division overflows a double to infinity.
    const struct
    {
        const char* json;
        juce::String base64;
        const char* reqId;
    } cases[] = {
        { R"({"type": "stretchAudio", "reqId": "r1", "ratio": 0})", wav, "r1" },
        { R"({"type": "stretchAudio", "reqId": "r2", "ratio": -1})", wav, "r2" },
        { R"({"type": "stretchAudio", "reqId": "r3"})", wav, "r3" },
        { R"({"type": "stretchAudio", "reqId": "r4", "ratio": "fast"})", wav, "r4" },
        { R"({"type": "stretchAudio", "reqId": "", "ratio": 2})", wav, "" },
        { R"({"type": "stretchAudio", "ratio": 2})", wav, "" },
        { R"({"type": "stretchAudio", "reqId": "r5", "ratio": 2})", "not a wav", "r5" },
        { R"({"type": "stretchAudio", "reqId": "r6", "ratio": 2})", base64Of ("RIFF....WAVEfmt "), "r6" },
        { R"({"type": "stretchAudio", "reqId": "r7", "ratio": 2})", juce::String::repeatedString ("!", 10'000'000),
          "r7" },
        // Results beyond 16 times the clip or 10 minutes of audio; 1e-9 once asked for 8.6 GB.
        { R"({"type": "stretchAudio", "reqId": "r8", "ratio": 0.0624})", wav, "r8" },
        { R"({"type": "stretchAudio", "reqId": "r9", "ratio": 0.07})", frameworkWav (1, 48000, 1000.0, 16, 0.5f),
          "r9" },
        { R"({"type": "stretchAudio", "reqId": "r10", "ratio": 1e-9})", wav, "r10" },
        { R"({"type": "stretchAudio", "reqId": "r11", "ratio": 1e-320})", wav, "r11" },
    };
    for (const auto& c : cases)
    {
        bridge.events.clear();
        bridge.send (c.json, { { "base64", c.base64 } });
        ASSERT_EQ (bridge.events.size(), 1u) << c.json;
        EXPECT_EQ (bridge.events[0].id, "zkStretchResult");
        // A missing reqId reads as an empty string, so the empty and the absent id share one
        // expectation.
        EXPECT_EQ (bridge.events[0].record["reqId"].toString(), c.reqId);
        EXPECT_EQ (bridge.events[0].record["error"].toString(), "bad request");
        EXPECT_FALSE (bridge.events[0].record.hasProperty ("base64"));
    }
    // No refused request may leave a job counted as in flight.
    EXPECT_EQ (SablewickEditor::backgroundAnswersInFlight(), 0);
}

TEST (BridgeDispatch, StretchAnswersAFloatWavOfTheExactLength)
{
    // Expected frames are frames / ratio: 48000 / 2.0 = 24000, and 4800 / 0.9 = 5333.3 gives 5333.
    // One frame at ratio 4.0 still yields one frame rather than none, and three channels come back
    // as two.
    const struct
    {
        int channels, frames;
        double ratio;
        int expectedChannels;
        juce::int64 expectedFrames;
    } cases[] = {
        { 2, 48000, 2.0, 2, 24000 }, { 2, 48000, 0.5, 2, 96000 }, { 1, 1, 4.0, 1, 1 },
        { 3, 4800, 1.25, 2, 3840 },  { 1, 4800, 0.9, 1, 5333 },   { 1, 480, 0.0625, 1, 7680 }, // 16 times: the longest
    };
    Bridge bridge;
    // Numbers the requests job0, job1 and so on, in the order of the cases; the placeholder ratio
    // of 1 in the JSON is overwritten by the case's own.
    int n = 0;
    for (const auto& c : cases)
        bridge.send (R"({"type": "stretchAudio", "ratio": 1})",
                     { { "reqId", "job" + juce::String (n++) },
                       { "ratio", c.ratio },
                       { "base64", frameworkWav (c.channels, c.frames, 44100.0, 24, 0.5f) } });

    const auto answers = bridge.awaitAnswers ("zkStretchResult");
    ASSERT_EQ (answers.size(), std::size (cases));
    for (const auto& answer : answers) // in completion order
    {
        // Takes the digits at the end of the id, so "job3" gives case 3.
        const int index = answer.record["reqId"].toString().getTrailingIntValue();
        const auto& c = cases[index];
        ASSERT_FALSE (answer.record.hasProperty ("error"));
        const auto wav = readAnswerWav (answer.record["base64"].toString());
        EXPECT_EQ (wav.channels, c.expectedChannels) << index;
        EXPECT_EQ (wav.frames, c.expectedFrames) << index;
        EXPECT_EQ (wav.rate, 44100.0);
        EXPECT_TRUE (wav.floatingPoint);
        // The clips are made with 24 bits, so 32-bit float shows that the answer has a format of
        // its own.
        EXPECT_EQ (wav.bits, 32u);
    }
}

TEST (BridgeDispatch, AnswersOfAClosedEditorAreDropped)
{
    Bridge bridge;
    bridge.send (R"({"type": "stretchAudio", "reqId": "late", "ratio": 0.5})",
                 { { "base64", frameworkWav (2, 96000, 48000.0, 16, 0.5f) } });
    bridge.send (R"({"type": "readSample", "id": "late", "path": "/nowhere.wav"})");
    // Guards the test's point: with nothing in flight, closing the editor would prove nothing.
    EXPECT_GT (SablewickEditor::backgroundAnswersInFlight(), 0);
    bridge.editor.reset();
    // The counter is static, so it can still be asked after the editor is gone, and it must reach
    // zero even though nobody receives the answers.
    EXPECT_TRUE (pumpMessagesUntil ([] { return SablewickEditor::backgroundAnswersInFlight() == 0; }));
    EXPECT_TRUE (bridge.events.empty());
}

//==============================================================================
TEST (BridgeDispatch, ReadSampleAnswersTheBytesOrWhyNot)
{
    Bridge bridge;
    const auto dir = bridge.folder ("samples");
    // The upper-case and mixed-case extensions check that case does not matter.
    dir.getChildFile ("KICK.WAV").replaceWithText ("kick bytes");
    dir.getChildFile ("snare.Flac").replaceWithText ("snare");
    dir.getChildFile ("notes.txt").replaceWithText ("text");
    // A directory with an accepted extension, which must not pass for a sample.
    bridge.folder ("samples/folder.wav");
    const auto huge = dir.getChildFile ("huge.wav");
    huge.create();
    // Extends the empty file to one byte over the limit without the test having to write the data.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) SampleReadJob::maxBytes + 1);
    const auto limit = dir.getChildFile ("limit.wav");
    limit.create();
    std::filesystem::resize_file (limit.getFullPathName().toStdString(), (std::uintmax_t) SampleReadJob::maxBytes);

    // Refusals do not tell their cause apart: notes.txt exists but gets the same "not found" as a
    // missing file. The relative path is refused although a file with that ending exists in the
    // test's folder.
    const SampleCase cases[] = {
        { dir.getChildFile ("KICK.WAV").getFullPathName(), "base64", base64Of ("kick bytes") },
        { dir.getChildFile ("snare.Flac").getFullPathName(), "base64", base64Of ("snare") },
        { dir.getChildFile ("notes.txt").getFullPathName(), "error", "not found" },
        { dir.getChildFile ("folder.wav").getFullPathName(), "error", "not found" },
        { dir.getChildFile ("missing.wav").getFullPathName(), "error", "not found" },
        { "", "error", "not found" },
        { "samples/KICK.WAV", "error", "not found" },
        { huge.getFullPathName(), "error", "too large" },
    };
    std::vector<juce::var> answers;
    // A failed ASSERT inside the helper only leaves the helper; this wrapper stops the test as
    // well.
    ASSERT_NO_FATAL_FAILURE (readSamples (bridge, cases, answers));
    // Two properties means the id and either the bytes or the error, never both.
    for (const auto& answer : answers)
        EXPECT_EQ (answer.getDynamicObject()->getProperties().size(), 2) << answer["id"].toString();

    // Exactly 250 MiB is still read.
    const auto exact = SampleReadJob{ "x", limit.getFullPathName() }.run();
    EXPECT_TRUE (exact.hasProperty ("base64"));
}

TEST (BridgeDispatch, ReadSampleOpensOnlyRegularFiles)
{
    Bridge bridge;
    const auto dir = bridge.folder ("special");
    const auto fifo = dir.getChildFile ("pipe.wav").getFullPathName();
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);
    // Creates the link and returns its path, so a case can build its own file in place. The target
    // need not exist, which the dangling link relies on.
    const auto link = [&] (const char* name, const juce::String& target)
    {
        const auto path = dir.getChildFile (name).getFullPathName();
        std::filesystem::create_symlink (target.toStdString(), path.toStdString());
        return path;
    };
    dir.getChildFile ("real.wav").replaceWithText ("RIFF");

    // Each of these once blocked its job for ever (a FIFO without a writer) or read without end.
    const SampleCase cases[] = {
        { fifo, "error", "not found" },
        { link ("pipe-link.wav", fifo), "error", "not found" },
        { link ("zero.wav", "/dev/zero"), "error", "not found" },
        { link ("null.flac", "/dev/null"), "error", "not found" },
        { "/dev/zero", "error", "not found" },
        { link ("dangling.wav", dir.getChildFile ("gone.wav").getFullPathName()), "error", "not found" },
        { link ("real-link.wav", dir.getChildFile ("real.wav").getFullPathName()), "base64", base64Of ("RIFF") },
    };
    // Times the whole batch, since a job stuck on the pipe or on an endless device would show as
    // delay rather than as a wrong answer.
    const auto start = std::chrono::steady_clock::now();
    std::vector<juce::var> answers;
    ASSERT_NO_FATAL_FAILURE (readSamples (bridge, cases, answers));
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 5.0);
}

namespace
{
// On Linux, /proc/self/task has one entry per thread of the process. If it cannot be opened, the
// iterator equals the end and the count is 0.
int threadsOfThisProcess()
{
    std::error_code error;
    const std::filesystem::directory_iterator tasks ("/proc/self/task", error);
    return (int) std::distance (tasks, std::filesystem::directory_iterator());
}
} // namespace

TEST (BridgeDispatch, ABurstOfJobsRunsOnTheBoundedPoolAndTheRestAreAnsweredBusyAtOnce)
{
    Bridge bridge;
    // Large enough that a read takes a few milliseconds: the burst outruns the two workers.
    juce::MemoryBlock bytes (8 * 1024 * 1024, true);
    const auto file = bridge.folder ("burst").getChildFile ("loop.wav");
    file.replaceWithData (bytes.getData(), bytes.getSize());

    constexpr int requests = 100;
    // Counted after the bridge is built, so threads started by its construction are already
    // included and only growth during the burst shows.
    const int threadsBefore = threadsOfThisProcess();
    for (int i = 0; i < requests; ++i)
        bridge.send (R"({"type": "readSample"})", { { "id", i }, { "path", file.getFullPathName() } });
    const int threadsDuring = threadsOfThisProcess();
    // named does not pump messages, so this counts only the answers given while the sends were
    // running.
    const auto busyAtOnce = bridge.named ("zkSampleData").size();

    const auto answers = bridge.awaitAnswers ("zkSampleData");
    ASSERT_EQ (answers.size(), (size_t) requests) << "every request is answered";
    int read = 0, busy = 0;
    std::set<int> ids;
    for (const auto& answer : answers)
    {
        ids.insert (answer.record["id"].toString().getIntValue());
        if (answer.record.hasProperty ("base64"))
            ++read;
        else if (answer.record["error"].toString() == "busy")
            ++busy;
    }
    // As many distinct ids as answers means that no request was answered twice in place of
    // another.
    EXPECT_EQ (ids.size(), (size_t) requests);
    // An answer with any other error would be counted in neither and break this sum.
    EXPECT_EQ (read + busy, requests);
    EXPECT_GE (read, 1);
    // Workers can finish a few reads while requests are still being sent, which frees places in
    // the queue; the 4 leaves room for that.
    EXPECT_LE (read, (int) (SablewickEditor::jobWorkers + SablewickEditor::jobQueueLimit) + 4);
    // Equality also means that no "busy" arrived later, during the wait.
    EXPECT_EQ ((size_t) busy, busyAtOnce) << "a refused request is answered before the next is handled";
    EXPECT_LE (threadsDuring, threadsBefore) << "no thread per request";
    std::printf ("[ figures ] %d requests at once: %d read, %d answered busy at once\n", requests, read, busy);
}
