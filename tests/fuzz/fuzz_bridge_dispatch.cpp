// The dispatcher: records of random shape from the page, handled by a live editor.
//
// Each input builds a few records: a type (mostly one the dispatcher knows, sometimes any text
// or not a string at all) and fields with the names the handlers read, holding values of any
// kind (numbers out of every range, NaN, text, base64 of bytes or of a small WAV, arrays,
// objects, binary). The desktop is fake (no dialogs or drag), the home folder is a scratch one.
// "openExternal" goes through the real launcher, whose start of the opener is replaced by a
// recorder; the maker's API server is a local recorder that answers every request at once.
// Checks: nothing the editor saves lands outside the folders it saves to, every background
// answer comes back, every launch is exactly `xdg-open <one well-formed https address>`, and
// every request that reaches the API server is a POST under "/plugin/" that cannot climb out.

#include "FuzzSupport.h"
#include "audio/PluginProcessor.h"
#include "bridge/HttpTransfer.h"
#include "codec/BridgeRecord.h"
#include "codec/WavBridgeCodec.h"
#include "desktop/BrowserLauncher.h"
#include "editor/PluginEditor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
const std::array<const char*, 32> types{
    "ready",         "uiState",        "sourceAudio",   "sourceAudioBegin", "sourceAudioChunk", "sourceAudioEnd",
    "downloadFree",  "downloadExport", "readClipboard", "apiPost",          "hostKey",          "openExternal",
    "previewBuffer", "previewShot",    "kitSample",     "kitClear",         "kitMidi",          "previewPlay",
    "previewArm",    "previewDuck",    "previewGain",   "previewStop",      "stretchAudio",     "pickSamples",
    "readSample",    "dragPaths",      "startCapture",  "stopCapture",      "exportState",      "dragExport",
    "saveExport",    "unknownType"
};

const std::array<const char*, 26> fieldNames{ "json",       "name",    "bpm",      "demo",  "wavBase64", "id",
                                              "data",       "base64",  "filename", "reqId", "path",      "url",
                                              "loopEndSec", "fromSec", "note",     "group", "on",        "velCurve",
                                              "offsetSec",  "gain",    "ratio",    "mode",  "text",      "type",
                                              "version",    "x" };

/// An address the opener may get, judged without the launcher's own check: https by curl's parser,
/// a host, and no character a shell (xdg-open is a shell script) or a quote-wrapping could act on.
bool isWellFormedHttps (const std::string& url)
{
    if (url.size() > 4096 || url.rfind ("https://", 0) != 0)
        return false;
    for (const unsigned char c : url)
        if (c <= ' ' || c >= 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\' || c == '$')
            return false;
    return tamberlo::HttpTransfer::originOf (juce::String (url)).startsWith ("https://");
}

/// The maker's API server for the fuzzer: answers every request with "{}" at once and checks the
/// request line of what was proxied to it.
struct RecordingServer : juce::Thread
{
    juce::StreamingSocket listener;

    RecordingServer() : juce::Thread ("fuzz api server")
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                return;
            juce::MemoryBlock head;
            char buffer[4096];
            while (client->waitUntilReady (true, 1000) == 1)
            {
                const int n = client->read (buffer, sizeof (buffer), false);
                if (n <= 0)
                    break;
                head.append (buffer, (size_t) n);
                if (head.toString().contains ("\r\n\r\n"))
                    break;
            }
            const auto requestLine = head.toString().upToFirstOccurrenceOf ("\r\n", false, false);
            const auto target =
                requestLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
            FUZZ_CHECK (requestLine.startsWith ("POST /plugin/"));
            FUZZ_CHECK (! target.contains ("/../") && ! target.containsIgnoreCase ("%2e%2e")
                        && ! target.contains ("\\"));
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
            client->write (reply, (int) sizeof (reply) - 1);
        }
    }
};

struct Fixture
{
    juce::File home;
    RecordingServer apiServer;
    std::vector<std::vector<std::string>> launches;
    int dialogsOpened = 0;
    tamberlo::BrowserLauncher launcher{ [this] (const std::vector<std::string>& argv) -> pid_t
                                        {
                                            launches.push_back (argv);
                                            FUZZ_CHECK (argv.size() == 2);
                                            FUZZ_CHECK (argv[0] == "xdg-open");
                                            FUZZ_CHECK (isWellFormedHttps (argv[1]));
                                            return -1; // nothing is started
                                        } };
    std::unique_ptr<SablewickProcessor> processor;
    std::unique_ptr<SablewickEditor> editor;
    juce::String smallWav;

    Fixture()
    {
        tamberlo::fuzz::useScratchHome();
        ::setenv ("TAMBERLO_API_BASE_URL",
                  ("http://127.0.0.1:" + juce::String (apiServer.listener.getBoundPort())).toRawUTF8(), 1);
        tamberlo::fuzz::startJuceOnce();
        home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<SablewickProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);

        editor = std::make_unique<SablewickEditor> (*processor);
        auto& desktop = editor->desktop;
        desktop.openDialog = [this] (const SablewickEditor::DesktopServices::Dialog&,
                                     SablewickEditor::DesktopServices::DialogDone) { ++dialogsOpened; };
        desktop.openInBrowser = [this] (const juce::String& url)
        {
            FUZZ_CHECK (isWellFormedHttps (url.toStdString()));
            launcher.open (url);
        };
        desktop.clipboardText = [] { return juce::String ("clipboard"); };
        desktop.dragFile = [] (const juce::File&, juce::Component&, std::function<void()>) { return false; };
        desktop.home = home;
        desktop.desktop = home.getChildFile ("Desktop");
        desktop.music = home.getChildFile ("Music");
        desktop.temp = home.getChildFile ("tmp");
        for (const auto& folder : { desktop.desktop, desktop.music, desktop.temp })
            folder.createDirectory();
        editor->emitForTesting = [this] (const juce::Identifier& id, const juce::var& record)
        {
            if (id.toString() == "zkSaved" && (bool) record.getProperty ("ok", false))
            {
                const juce::File saved (record.getProperty ("path", {}).toString());
                FUZZ_CHECK (saved.isAChildOf (home.getChildFile ("Downloads")));
            }
        };

        std::vector<std::vector<float>> channels{ std::vector<float> (64, 0.25f), std::vector<float> (64, -0.5f) };
        const auto wav = tamberlo::encodeWav (channels, 44100.0);
        smallWav = juce::Base64::toBase64 (wav.getData(), wav.getSize());
    }
};

juce::var randomValue (FuzzedDataProvider& in, const Fixture& fixture, int depth)
{
    switch (in.ConsumeIntegralInRange (0, depth > 2 ? 8 : 11))
    {
        case 0: return {};
        case 1: return in.ConsumeBool();
        case 2: return in.ConsumeIntegral<int>();
        case 3: return (juce::int64) in.ConsumeIntegral<int64_t>();
        case 4:
        {
            const auto number = in.ConsumeFloatingPoint<double>();
            return std::isnan (number) ? 0.0 : number;
        }
        case 5:
        {
            // No NaN: the bridge JSON reader never makes one (an overflowing literal makes infinity).
            constexpr std::array<double, 6> odd{ 1e-310,
                                                 std::numeric_limits<double>::infinity(),
                                                 -std::numeric_limits<double>::infinity(),
                                                 1e300,
                                                 -0.0,
                                                 2147483648.0 };
            return odd[in.ConsumeIntegralInRange<size_t> (0, odd.size() - 1)];
        }
        case 6: return juce::String (in.ConsumeRandomLengthString (200));
        case 7:
        {
            const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange (0, 300));
            return juce::Base64::toBase64 (bytes.data(), bytes.size());
        }
        case 8: return fixture.smallWav;
        case 9:
        {
            juce::Array<juce::var> list;
            for (int i = in.ConsumeIntegralInRange (0, 3); --i >= 0;)
                list.add (randomValue (in, fixture, depth + 1));
            return list;
        }
        case 10:
        {
            auto* object = new juce::DynamicObject();
            for (int i = in.ConsumeIntegralInRange (0, 3); --i >= 0;)
                object->setProperty (fieldNames[in.ConsumeIntegralInRange<size_t> (0, fieldNames.size() - 1)],
                                     randomValue (in, fixture, depth + 1));
            return juce::var (object);
        }
        default:
        {
            const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange (1, 64));
            return juce::var (juce::MemoryBlock (bytes.data(), bytes.size()));
        }
    }
}

juce::var randomRecord (FuzzedDataProvider& in, const Fixture& fixture)
{
    auto* object = new juce::DynamicObject();
    const int typeKind = in.ConsumeIntegralInRange (0, 9);
    if (typeKind < 8)
        object->setProperty ("type", types[in.ConsumeIntegralInRange<size_t> (0, types.size() - 1)]);
    else if (typeKind == 8)
        object->setProperty ("type", randomValue (in, fixture, 0));
    for (int i = in.ConsumeIntegralInRange (0, 6); --i >= 0;)
        object->setProperty (fieldNames[in.ConsumeIntegralInRange<size_t> (0, fieldNames.size() - 1)],
                             randomValue (in, fixture, 0));
    return juce::var (object);
}

void pumpUntilAnswered()
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (juce::dispatchNextMessageOnSystemQueue (true))
        ;
    while (SablewickEditor::backgroundAnswersInFlight() > 0 && juce::Time::getMillisecondCounterHiRes() < until)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    FUZZ_CHECK (SablewickEditor::backgroundAnswersInFlight() == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* fixture = new Fixture();
    FuzzedDataProvider in (data, size);
    for (int i = 0; i < 4 && in.remaining_bytes() > 0; ++i)
        fixture->editor->handleFromPage (randomRecord (in, *fixture));
    pumpUntilAnswered();
    // Saved downloads and the records would pile up over millions of runs.
    fixture->home.getChildFile ("Downloads").deleteRecursively();
    fixture->launches.clear();
    return 0;
}
