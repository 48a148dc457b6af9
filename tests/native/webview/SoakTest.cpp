// A long run of the editor with its real web view and helper: a page of our own sends random
// bridge records, well-formed and malformed, at a bounded rate while a host thread calls
// processBlock, and the test samples the memory of this process and of the helper. Disabled by
// default: scripts/soak.sh runs it under Xvfb for a set time (TAMBERLO_SOAK_SECONDS).

#include "EditorOnScreen.h"
#include "TestSupport.h"
#include "WebViewTestSupport.h"
#include "audio/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace tamberlo::test;

namespace
{
// The generator starts from a fixed seed, so each run draws the same sequence of records and only
// the number sent depends on time. The stored session is sent before the traffic, and the random
// records name neither "uiState" nor "sourceAudio", so the test can compare the session at the
// end. "ready" is among the random records and brings further offers, hence the check that reports
// an offer only while nothing has been sent. After "stop" the page clears its timers and asks for
// one stretch under the id "final"; answers to other ids are ignored.
const std::string soakPage =
    R"HTML(<!doctype html>
<html><body><script>
const backend = window.__JUCE__.backend;
const send = (record) => backend.emitEvent("zkToNative", record);
const report = (fields) => fetch("report?" + new URLSearchParams(fields).toString()).catch(() => {});
let seed = 20261216;
const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
const pick = (list) => list[Math.floor(random() * list.length)];
const int = (n) => Math.floor(random() * n);

)HTML"
    + std::string (testWavScript)
    + R"HTML(const wavs = [wavBase64(2, 24000, 48000, 0.5), wavBase64(1, 4410, 44100, 0.25), wavBase64(2, 480, 96000, 0.1)];
// A header claiming far more data than follows, a truncated one and random bytes.
const lying = (() => { const b = Uint8Array.from(atob(wavs[1]).slice(0, 60), (c) => c.charCodeAt(0));
  new DataView(b.buffer).setUint32(40, 0xfffffff0, true); return bytesBase64(b); })();
const badWavs = [lying, wavs[0].slice(0, 30), btoa("RIFF"), "%%%not base64%%%", "",
  bytesBase64(Uint8Array.from({ length: 2000 }, () => int(256)))];
const longText = (n) => "x".repeat(n);
const oddNumbers = [Infinity, -Infinity, NaN, 1e308, -0, -1, 2147483648, -1e300, 1e-320];
const oddValues = () => pick([null, true, false, "", "1e400", "-1e400", "NaN", "abc", [], [1, 2], {}, { a: { b: [] } },
  pick(oddNumbers), longText(int(4) === 0 ? 300000 : 1000)]);

// Records the dispatcher handles; none changes the stored session, opens a dialog, writes a
// file or reaches the network.
const valid = [
  () => ({ type: "previewBuffer", base64: pick(wavs), loopEndSec: random() }),
  () => ({ type: "previewPlay", offsetSec: random() * 2 }),
  () => ({ type: "previewArm", offsetSec: random() }),
  () => ({ type: "previewStop" }),
  () => ({ type: "previewGain", gain: random() * 2 }),
  () => ({ type: "previewDuck", on: random() < 0.5 }),
  () => ({ type: "previewShot", base64: pick(wavs), fromSec: random() * 0.2 }),
  () => ({ type: "kitSample", note: 36 + int(12), group: int(3), base64: pick(wavs) }),
  () => ({ type: "kitMidi", on: random() < 0.5, velCurve: 0.25 + random() * 3 }),
  () => ({ type: "kitClear" }),
  () => ({ type: "exportState", filename: "Fill " + int(99) + " - 120bpm.wav", base64: pick(wavs) }),
  () => ({ type: "stretchAudio", reqId: "r" + int(1000), ratio: 0.5 + random() * 1.5, base64: wavs[1] }),
  () => ({ type: "startCapture" }),
  () => ({ type: "stopCapture" }),
  () => ({ type: "hostKey", key: "a" }),
  () => ({ type: "dragPaths", id: "d" + int(10) }),
  () => ({ type: "ready" }),
];
const types = ["previewBuffer", "previewPlay", "previewArm", "previewGain", "previewShot", "kitSample", "kitMidi",
  "exportState", "stretchAudio", "previewDuck", "dragPaths"];
const fields = ["base64", "offsetSec", "fromSec", "loopEndSec", "gain", "note", "group", "on", "velCurve", "ratio",
  "reqId", "filename", "id"];
// Records of known types with wrong or missing fields, and records of no known shape.
const invalid = [
  () => { const r = { type: pick(types) }; for (let i = int(4); i > 0; i--) r[pick(fields)] = oddValues(); return r; },
  () => ({ type: pick(["previewPlay", "previewArm"]), offsetSec: pick(oddNumbers) }),
  () => ({ type: "previewBuffer", base64: pick(badWavs), loopEndSec: pick(oddNumbers) }),
  () => ({ type: pick(["previewShot", "kitSample"]), base64: pick(badWavs), note: pick(oddNumbers), fromSec: pick(oddNumbers) }),
  () => ({ type: "stretchAudio", reqId: "bad" + int(100), ratio: pick([0, -1, 1e-9, 1e9, ...oddNumbers]), base64: pick([...badWavs, wavs[1]]) }),
  () => ({ type: "previewGain", gain: pick(oddNumbers) }),
  () => ({ type: pick([null, 7, [], {}, "", "PreviewPlay", "unknown" + int(100), longText(5000)]) }),
  () => pick([null, 0, "text", [], [{ type: "ready" }], { nested: { type: "previewStop" } }]),
  () => ({ type: "exportState", filename: oddValues(), base64: oddValues() }),
];

let sent = 0, validSent = 0, invalidSent = 0, stopped = false;
backend.addEventListener("zkStretchResult", (answer) => {
  if (answer.reqId === "final")
    report({ step: "final", error: answer.error || "", frames: String(answer.base64 ? atob(answer.base64).length : 0) });
});
backend.addEventListener("zkRestore", (offer) => {
  if (sent === 0) report({ step: "restore", restore: String(offer.restore) });
});

// The session the test checks at the end, then the traffic.
send({ type: "uiState", json: '{"screen":"soak","bars":8}' });
send({ type: "sourceAudio", name: "Soak loop", bpm: 96, wavBase64: wavs[1] });
send({ type: "ready" });
const perTick = 5; // every 100 ms: 50 records a second
const timer = setInterval(() => {
  if (stopped) return;
  for (let i = 0; i < perTick; i++) {
    const isValid = random() < 0.5;
    try { send((isValid ? pick(valid) : pick(invalid))()); } catch (e) { report({ step: "throw", message: String(e) }); }
    sent++; isValid ? validSent++ : invalidSent++;
  }
}, 100);
// Once a second the test says whether to go on.
const poll = setInterval(() => {
  fetch("tick?" + new URLSearchParams({ sent, valid: validSent, invalid: invalidSent }).toString())
    .then((r) => r.text()).then((answer) => {
      if (answer !== "stop" || stopped) return;
      stopped = true; clearInterval(timer); clearInterval(poll);
      send({ type: "stretchAudio", reqId: "final", ratio: 2, base64: wavs[1] });
    }).catch(() => {});
}, 1000);
</script></body></html>
)HTML";

/// The resident set of a process in MB (VmRSS in /proc/<pid>/status); negative when it is gone.
double residentMB (int pid)
{
    // For a process that is gone the file does not open, the loop ends at once and -1 is returned.
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atof (line.c_str() + 6) / 1024.0;
    return -1.0;
}

// The memory of one process over time. Samples must be appended in order of time, since the start
// value is the first match and the end value is the last element; the start times passed in keep
// the warm-up out of the results.
struct Series
{
    std::vector<std::pair<double, double>> samples; // seconds since the start, MB

    /// Least-squares slope in MB per minute over the samples from `fromSec`.
    double slopePerMinute (double fromSec) const
    {
        // Running sums for the closed form of a straight-line fit, so one pass over the samples is
        // enough.
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [t, mb] : samples)
            if (t >= fromSec)
            {
                n += 1;
                sx += t;
                sy += mb;
                sxx += t * t;
                sxy += t * mb;
            }
        // Zero when the samples share one time, where no slope exists; that case and fewer than
        // three samples give 0. For 100, 101 and 102 MB at 0, 60 and 120 s it is 3 * 18000 - 180 *
        // 180 = 21600, the numerator is 3 * 18300 - 180 * 303 = 360, and 360 / 21600 * 60 is 1 MB
        // per minute.
        const double d = n * sxx - sx * sx;
        return n < 3 || d == 0 ? 0.0 : (n * sxy - sx * sy) / d * 60.0;
    }
    double firstFrom (double fromSec) const
    {
        for (const auto& [t, mb] : samples)
            if (t >= fromSec)
                return mb;
        // With no sample late enough the last one stands in, so the growth computed from it is 0.
        return samples.empty() ? 0.0 : samples.back().second;
    }
    double maxFrom (double fromSec) const
    {
        double most = 0.0;
        for (const auto& [t, mb] : samples)
            if (t >= fromSec)
                most = std::max (most, mb);
        return most;
    }
};

/// The editor on screen serving the soak page; counts what the page reports.
struct SoakScreen
{
    // Comes before the editor so that it outlives it.
    std::unique_ptr<SablewickProcessor> processor = makeProcessor();
    std::unique_ptr<SablewickEditor> editor;
    // Set by the test thread and read in the resource callback, outside the lock.
    std::atomic<bool> stop{ false };
    // Guards the two maps below, which the callback fills and the test thread reads.
    std::mutex lock;
    std::condition_variable changed;
    // Only the newest report of each step is kept. A full list would grow with the length of the
    // run inside the very process whose memory is measured.
    std::map<juce::String, std::map<juce::String, juce::String>> lastReport; // by step
    std::map<juce::String, juce::String> lastTick;

    SoakScreen()
    {
        editor = openEditorOnScreen (
            *processor,
            [this] (const juce::String& path) -> std::optional<tamberlo::PageResources::Resource>
            {
                if (path.isEmpty())
                    return tamberlo::PageResources::Resource{ juce::MemoryBlock (soakPage.data(), soakPage.size()),
                                                              "text/html" };
                const bool tick = path.startsWith ("tick?");
                if (! tick && ! path.startsWith ("report?"))
                    return std::nullopt;
                // A relative path is no URL by itself; the prefix lets juce::URL take the query
                // apart.
                const juce::URL url ("tamberlo://app/" + path);
                std::map<juce::String, juce::String> fields;
                for (int i = 0; i < url.getParameterNames().size(); ++i)
                    fields[url.getParameterNames()[i]] = url.getParameterValues()[i];
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    if (tick)
                        lastTick = fields;
                    else
                        lastReport[fields["step"]] = fields;
                }
                changed.notify_all();
                // A report is answered with "ok" even after the stop is set; only a tick carries
                // the order, so the page learns of it at its next poll, about a second later at
                // most.
                const char* answer = tick && stop ? "stop" : tick ? "go" : "ok";
                // The length leaves out the terminating zero, which would otherwise reach the page
                // and make its comparison with "stop" fail.
                return tamberlo::PageResources::Resource{ juce::MemoryBlock (answer, std::strlen (answer)),
                                                          "text/plain" };
            });
    }

    ~SoakScreen()
    {
        // The callback refers to this object's maps and lock, so the editor has to be gone before
        // they are destroyed.
        onMessageThread ([this] { editor.reset(); });
    }

    std::map<juce::String, juce::String> waitForReport (const juce::String& step, double timeoutSec)
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait_for (guard, std::chrono::duration<double> (timeoutSec),
                          [&] { return lastReport.count (step) > 0; });
        // Looks before indexing, because operator[] would add an empty entry for a step that was
        // never reported, and the test later counts entries. An empty map means the time ran out.
        return lastReport.count (step) > 0 ? lastReport[step] : std::map<juce::String, juce::String>{};
    }

    // Returns a copy made under the lock, so the caller can read it while new ticks arrive. It is
    // empty until the first tick.
    std::map<juce::String, juce::String> tickFields()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lastTick;
    }
};

double envNumber (const char* name, double fallback)
{
    const char* text = std::getenv (name);
    // Text that is not a number reads as 0, so unset, unreadable, zero and negative settings all
    // take the fallback.
    return text != nullptr && std::atof (text) > 0 ? std::atof (text) : fallback;
}
} // namespace

TEST (Soak, DISABLED_RandomBridgeTrafficLeavesMemoryFlatAndTheSessionIntact)
{
    const double durationSec = envNumber ("TAMBERLO_SOAK_SECONDS", 600.0);
    // A fifth of the run, but no more than a minute: 600 s gives 60 s, 100 s gives 20 s.
    const double warmUpSec = std::min (60.0, durationSec / 5.0);
    const double sampleEverySec = envNumber ("TAMBERLO_SOAK_SAMPLE_SECONDS", 5.0);
    // Growth allowed from the end of the warm-up to the end of the run.
    const double hostBoundMB = envNumber ("TAMBERLO_SOAK_HOST_MB", 24.0);
    const double helperBoundMB = envNumber ("TAMBERLO_SOAK_HELPER_MB", 48.0);

    SoakScreen screen;
    ASSERT_FALSE (screen.waitForReport ("restore", 30).empty()) << "the page never started";
    // Kept for the whole run: the memory samples follow this process, and at the end the editor
    // must still report the same id.
    const auto helperPid = onMessageThread ([&] { return screen.editor->getWebView()->getHelperProcessId(); });
    ASSERT_GT (helperPid, 0);

    // The host: blocks of 512 frames at 48 kHz, with a running transport.
    std::atomic<bool> hostRunning{ true };
    std::atomic<long> blocks{ 0 };
    std::atomic<long> badBlocks{ 0 };
    FakePlayHead playHead;
    playHead.bpm = 120.0;
    playHead.playing = true;
    playHead.signature = juce::AudioPlayHead::TimeSignature{};
    // The processor is given a bare pointer, and the play head is destroyed before the screen that
    // holds the processor, so the pointer has to be cleared before the test returns.
    screen.processor->setPlayHead (&playHead);
    // No ASSERT may stand between here and the join: it would return from the test with the thread
    // still joinable, and its destructor would then end the process.
    std::thread host (
        [&]
        {
            double ppq = 0.0;
            while (hostRunning)
            {
                playHead.ppq = ppq;
                const auto block = runBlock (*screen.processor, 512);
                for (int c = 0; c < block.getNumChannels(); ++c)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        if (! std::isfinite (block.getSample (c, i)) || std::abs (block.getSample (c, i)) > 16.0f)
                        {
                            ++badBlocks;
                            // Ends the channel loop as well as this one, so a block with many bad
                            // samples counts once.
                            c = block.getNumChannels();
                            break;
                        }
                ++blocks;
                // The block's length in seconds times two beats a second at 120 BPM: about 0.0213
                // quarter notes.
                ppq += 512.0 / 48000.0 * 2.0;
                // 512 frames at 48 kHz last 10.667 ms. The sleep comes on top of the processing,
                // so the blocks run slightly slower than real time.
                std::this_thread::sleep_for (std::chrono::microseconds (10667));
            }
        });

    Series hostMB, helperMB;
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&]
    { return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(); };
    bool helperAlive = true;
    while (elapsed() < durationSec)
    {
        const double t = elapsed();
        hostMB.samples.emplace_back (t, residentMB (getpid()));
        const double helper = residentMB (helperPid);
        // Stays false after one failed look, even if a later one succeeds.
        helperAlive = helperAlive && helper > 0;
        // The negative value of a missing process is kept out of the series, where it would
        // distort the growth and the slope.
        if (helper > 0)
            helperMB.samples.emplace_back (t, helper);
        const auto tick = screen.tickFields();
        std::printf ("[ soak ] t=%5.0fs sent=%s host=%.1fMB helper=%.1fMB blocks=%ld\n", t,
                     tick.count ("sent") ? tick.at ("sent").toRawUTF8() : "0", hostMB.samples.back().second, helper,
                     blocks.load());
        // Output to a file or a pipe is buffered, so without the flush the progress of a long run
        // would show late.
        std::fflush (stdout);
        // The last sleep is cut to what is left: at 598 of 600 s it lasts 2.01 s and not 5. The
        // extra 0.01 s carries the clock past the end, so the loop does not spin through a string
        // of tiny sleeps.
        std::this_thread::sleep_for (std::chrono::duration<double> (std::min (sampleEverySec, durationSec - t + 0.01)));
    }
    // A closing sample, taken while the page is still sending, so the end value belongs to the
    // loaded state.
    hostMB.samples.emplace_back (elapsed(), residentMB (getpid()));
    if (residentMB (helperPid) > 0)
        helperMB.samples.emplace_back (elapsed(), residentMB (helperPid));

    // The page stops its traffic and makes one round trip.
    screen.stop = true;
    // The host thread keeps calling the processor during this round trip, so the answer is also a
    // check that the bridge works under load.
    const auto final = screen.waitForReport ("final", 30);
    hostRunning = false;
    // Joined before the play head is taken away, since the thread writes to it and runs the
    // processor that reads it.
    host.join();
    screen.processor->setPlayHead (nullptr);

    const auto tick = screen.tickFields();
    const auto sessionNow = screen.processor->savedSession();
    const auto helperPidNow = onMessageThread ([&] { return screen.editor->getWebView()->getHelperProcessId(); });

    // The tuples hold references, so the sample lists are not copied; both series get the same
    // treatment and differ only in their bound.
    for (const auto& [name, series, bound] :
         { std::tuple<const char*, const Series&, double>{ "host", hostMB, hostBoundMB },
           std::tuple<const char*, const Series&, double>{ "helper", helperMB, helperBoundMB } })
    {
        const double start = series.firstFrom (warmUpSec);
        const double end = series.samples.empty() ? 0.0 : series.samples.back().second;
        std::printf ("[ figures ] soak %s RSS: after warm-up (%.0f s) %.1f MB, end %.1f MB, max %.1f MB, slope %.2f "
                     "MB/min (bound: growth <= %.0f MB)\n",
                     name, warmUpSec, start, end, series.maxFrom (warmUpSec), series.slopePerMinute (warmUpSec), bound);
        // Only the growth between the two values is judged: 210 MB after the warm-up and 230 MB at
        // the end is 20, within a bound of 24. The maximum and the slope are printed for the
        // reader.
        EXPECT_LE (end - start, bound) << name << " memory grew after the warm-up";
    }
    std::printf ("[ figures ] soak: %.0f s, records sent %s (valid %s, malformed %s), %ld host blocks, %ld blocks "
                 "with non-finite or wild samples\n",
                 durationSec, tick.count ("sent") ? tick.at ("sent").toRawUTF8() : "?",
                 tick.count ("valid") ? tick.at ("valid").toRawUTF8() : "?",
                 tick.count ("invalid") ? tick.at ("invalid").toRawUTF8() : "?", blocks.load(), badBlocks.load());

    {
        const std::lock_guard<std::mutex> guard (screen.lock);
        EXPECT_EQ (screen.lastReport.count ("throw"), 0u) << "the page could not send a record";
    }
    EXPECT_TRUE (helperAlive) << "the helper process went away during the run";
    // The samples are seconds apart, so a helper that died and came back between two of them would
    // escape the check above; a changed id shows it.
    EXPECT_EQ (helperPidNow, helperPid) << "the helper was restarted during the run";
    EXPECT_EQ (badBlocks.load(), 0);
    // Has to stop the test here, because at() throws on an empty map.
    ASSERT_FALSE (final.empty()) << "the page no longer answers";
    EXPECT_EQ (final.at ("error"), "");
    // Despite its name the field carries the number of decoded bytes in the answer, so this asks
    // only that some audio came back.
    EXPECT_NE (final.at ("frames"), "0");
    EXPECT_EQ (sessionNow.uiState, R"({"screen":"soak","bars":8})");
    EXPECT_EQ (sessionNow.srcName, "Soak loop");
    EXPECT_EQ (sessionNow.srcBpm, 96.0);
    EXPECT_FALSE (sessionNow.srcDemo);
    // A plain WAV header takes 44 bytes, so anything larger holds samples too.
    EXPECT_GT (sessionNow.srcWav.getSize(), 44u);
    // The page aims at 50 records a second and half of that is enough: a run of 600 s must pass
    // 15000 of a possible 30000, which leaves room for late timers.
    EXPECT_GT (tick.count ("sent") ? tick.at ("sent").getIntValue() : 0, (int) (durationSec * 25))
        << "the page kept sending";
}
