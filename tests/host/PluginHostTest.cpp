// Loads the built VST3 and LV2 bundles from disk through the framework's hosting classes, as a
// JUCE-based DAW would, and checks what a host sees of the plugin.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "FreshMachine.h"
#include "PageDriver.h"
#include "WindowManager.h"
#include "audio/SessionState.h"
#include "bridge/LocalHttpServer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct Bundle
{
    const char* formatName;
    const char* path;
};

void PrintTo (const Bundle& bundle, std::ostream* os) { *os << bundle.formatName; }

/// The built bundle, or the one the environment variable of the same name points at (an
/// installed copy, for the install test).
const char* bundlePath (const char* variable, const char* built)
{
    const char* chosen = std::getenv (variable);
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
}

const Bundle bundles[] = {
    { "VST3", bundlePath ("TAMBERLO_VST3_BUNDLE", TAMBERLO_VST3_BUNDLE) },
    { "LV2", bundlePath ("TAMBERLO_LV2_BUNDLE", TAMBERLO_LV2_BUNDLE) },
};

/// Runs a window manager on the display while the tests run (only then: not while they are
/// listed at build time).
struct Desktop : ::testing::Environment
{
    tamberlo::test::WindowManager windowManager;

    void SetUp() override { windowManager.start(); }
    void TearDown() override { windowManager.stop(); }
    const juce::String& problem() const noexcept { return windowManager.problem(); }
};

// Owned by GoogleTest once added as its environment.
Desktop* const desktop = new Desktop();

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

/// The identity a host knows the built plugin by: the bundle path for VST3, the plugin URI in the
/// bundle's manifest for LV2 (the subject declared "a lv2:Plugin"). Empty when there is none.
juce::String identityOf (const Bundle& bundle)
{
    const juce::File folder (bundle.path);
    if (juce::String (bundle.formatName) == "VST3")
        return folder.getFullPathName();
    const auto manifest = folder.getChildFile ("manifest.ttl").loadFileAsString();
    const auto declaration = manifest.indexOf ("a lv2:Plugin");
    if (declaration < 0)
        return {};
    const auto subject = manifest.substring (0, declaration).trimEnd();
    if (! subject.endsWithChar ('>'))
        return {};
    return subject.upToLastOccurrenceOf (">", false, false).fromLastOccurrenceOf ("<", false, false);
}

/// Another plugin of each format in a folder of its own, listed by the same scan as the built
/// one: an LV2 bundle whose URI sorts before the built plugin's, and a VST3 bundle. They are
/// never loaded; they stand for the other plugins a producer's machine holds, which must not
/// change what the tests load.
struct OtherPlugins
{
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("tamberlo-other-plugins", {}, false);

    OtherPlugins()
    {
        const auto lv2 = folder.getChildFile ("LV2/Other.lv2");
        lv2.createDirectory();
        lv2.getChildFile ("manifest.ttl")
            .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix doap: <http://usefulinc.com/ns/doap#> .\n\n"
                              "<http://other.example/plugins/synth> a lv2:Plugin , lv2:InstrumentPlugin ;\n"
                              "\tlv2:binary <other.so> ;\n\tdoap:name \"Other Synth\" .\n");
        folder.getChildFile ("VST3/Other.vst3/Contents/x86_64-linux").createDirectory();
    }

    ~OtherPlugins() { folder.deleteRecursively(); }

    /// The folder to scan for `formatName` ("VST3" or "LV2").
    juce::File folderFor (const juce::String& formatName) const { return folder.getChildFile (formatName); }

    juce::String identity (const juce::String& formatName) const
    {
        return formatName == "VST3" ? folderFor (formatName).getChildFile ("Other.vst3").getFullPathName()
                                    : "http://other.example/plugins/synth";
    }
};

class PluginHost : public ::testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        format = makeFormat (GetParam().formatName);
        // A host lists every plugin its scan finds (the framework's LV2 host adds every plugin
        // of the system) and loads the one it is asked for by identity.
        const juce::File bundle (GetParam().path);
        identity = identityOf (GetParam());
        ASSERT_TRUE (identity.isNotEmpty()) << "no plugin declared in " << GetParam().path;
        const juce::FileSearchPath folders (bundle.getParentDirectory().getFullPathName() + ";"
                                            + others.folderFor (GetParam().formatName).getFullPathName());
        const auto ids = format->searchPathsForPlugins (folders, false, false);
        ASSERT_TRUE (ids.contains (identity)) << identity << " not among " << ids.joinIntoString (", ");
        ASSERT_TRUE (ids.contains (others.identity (GetParam().formatName))) << "the other plugin is listed too";
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, identity);
        ASSERT_EQ (found.size(), 1) << "no plugin in " << identity;
        description = *found[0];
        ASSERT_EQ (description.fileOrIdentifier, identity);
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    OtherPlugins others;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identity;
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
    if (juce::String (GetParam().formatName) == "VST3")
    {
        EXPECT_EQ (description.version, "0.1.61");
    }
    else
    {
        // LV2 hosts read the version from the bundle's description, not from the binary.
        const auto ttl = juce::File (GetParam().path).getChildFile ("dsp.ttl").loadFileAsString();
        EXPECT_TRUE (ttl.contains ("lv2:minorVersion 1 ;") && ttl.contains ("lv2:microVersion 61 ;"));
    }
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
    // An LV2 bundle declares fixed ports (the default stereo layout), so only VST3 can switch to mono.
    const bool layoutsCanChange = juce::String (GetParam().formatName) == "VST3";
    for (const auto& l : layouts)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (l.in);
        buses.outputBuses.add (l.out);
        const bool expected = l.ok && (layoutsCanChange || l.in == Set::stereo());
        EXPECT_EQ (plugin->setBusesLayout (buses), expected)
            << l.in.getDescription() << " → " << l.out.getDescription();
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

TEST_P (PluginHost, OpensItsEditorAtTheBaseSize)
{
    // The framework's LV2 host puts the plugin's window on the desktop, under the window manager.
    ASSERT_TRUE (desktop->problem().isEmpty()) << desktop->problem();
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1020);
    EXPECT_EQ (editor->getHeight(), 810);
}

/// Puts a raw processor blob into a host-level state of this format, in place of the blob that
/// `hostState` carries (`current`): inside the VST3 component state, or as the LV2 state string.
juce::MemoryBlock withProcessorState (const juce::String& formatName,
                                      const juce::MemoryBlock& hostState,
                                      const juce::MemoryBlock& current,
                                      const juce::MemoryBlock& replacement)
{
    if (formatName == "LV2")
    {
        const auto text = hostState.toString().replace (current.toBase64Encoding(), replacement.toBase64Encoding());
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    // The wrapper appends its own data after the processor's blob.
    juce::MemoryBlock rebuilt (replacement);
    rebuilt.append (componentState.begin() + current.getSize(), componentState.getSize() - current.getSize());
    component->deleteAllTextElements();
    component->addTextElement (rebuilt.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

bool carriesProcessorState (const juce::String& formatName,
                            const juce::MemoryBlock& hostState,
                            const juce::MemoryBlock& blob)
{
    if (formatName == "LV2")
        return hostState.toString().contains (blob.toBase64Encoding());
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock componentState;
    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
        return false;
    return componentState.getSize() >= blob.getSize()
           && std::memcmp (componentState.getData(), blob.getData(), blob.getSize()) == 0;
}

TEST_P (PluginHost, StateWithAMultiMegabyteSourceSurvivesAFreshInstance)
{
    const juce::String formatName (GetParam().formatName);
    juce::MemoryBlock freshBlob;
    tamberlo::SessionState().writeBlob (freshBlob);

    tamberlo::SessionState session;
    session.setUiState (R"({"fill":"p-07"})");
    juce::MemoryBlock audio (5 * 1024 * 1024 + 1);
    juce::Random (3).fillBitsRandomly (audio.getData(), audio.getSize());
    session.setSourceAudio ("Break 94.wav", 94.0, false, audio);
    juce::MemoryBlock blob;
    session.writeBlob (blob);

    auto first = instantiate();
    ASSERT_NE (first, nullptr);
    const auto injected = withProcessorState (formatName, stateOf (*first), freshBlob, blob);
    first->setStateInformation (injected.getData(), (int) injected.getSize());
    const auto saved = stateOf (*first);
    ASSERT_TRUE (carriesProcessorState (formatName, saved, blob)) << "the plugin took the multi-megabyte state";

    auto second = instantiate();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (stateOf (*second) == saved) << "byte for byte through a fresh instance";

    const char junk[] = "\x01\xff\xff\xff\x7f not a tree";
    const auto garbage = withProcessorState (formatName, saved, blob, juce::MemoryBlock (junk, sizeof (junk)));
    second->setStateInformation (garbage.getData(), (int) garbage.getSize());
    EXPECT_TRUE (stateOf (*second) == saved) << "a garbage blob leaves the state as it was";
}

TEST_P (PluginHost, ClosingAndUnloadingWhileAProxiedRequestHangsLeavesNothingRunning)
{
    // The page asks for the version list through the editor's proxy as it starts; the maker's
    // servers here accept and never answer, so that request is a job left hanging. An LV2 host
    // unloads the module with the last instance: a job still running would crash this process
    // once its exchange returns (the server closing its connections below).
    ASSERT_TRUE (desktop->problem().isEmpty()) << desktop->problem();
    auto silent = std::make_unique<tamberlo::test::LocalHttpServer>();
    ::setenv ("TAMBERLO_DOWNLOAD_SERVER_URL", silent->base().toRawUTF8(), 1);
    ::setenv ("TAMBERLO_API_BASE_URL", silent->base().toRawUTF8(), 1);
    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    const auto until = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    while (silent->accepted() == 0 && juce::Time::getMillisecondCounterHiRes() < until)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
    ::unsetenv ("TAMBERLO_DOWNLOAD_SERVER_URL");
    ::unsetenv ("TAMBERLO_API_BASE_URL");
    ASSERT_GT (silent->accepted(), 0) << "the page never asked for its version list";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    plugin.reset();
    const auto closedMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (closedMs, 5000.0);
    std::printf ("[ figures ] %s: editor and instance closed %.0f ms after the request hung\n", GetParam().formatName,
                 closedMs);

    silent.reset();
    juce::Thread::sleep (1500); // long enough for any exchange left behind to return
}

namespace
{
/// Runs the host's message loop (the plugin's window and its page work on it) for `ms`.
void pumpFor (double ms)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (5);
    } while (juce::Time::getMillisecondCounterHiRes() < until);
}

/// Runs the message loop until `done` holds or `ms` have passed; whether it holds.
bool pumpUntil (const std::function<bool()>& done, double ms)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + ms;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= until)
            return false;
        pumpFor (20);
    }
    return true;
}

/// One opening of the plugin's editor with the page's request log on (the editor's test-only
/// settings, read as it opens): one line per page request, and each phrase the page hands the
/// preview voice written as phrase-<n>.wav into a folder of its own.
struct OpenedEditor
{
    OpenedEditor (juce::AudioPluginInstance& plugin, const juce::File& folder)
        : log (folder.getChildFile ("requests.log")), phrases (folder.getChildFile ("phrases"))
    {
        phrases.createDirectory();
        ::setenv ("TAMBERLO_PAGE_QUERY", "tour=0", 1);
        ::setenv ("TAMBERLO_BRIDGE_LOG", log.getFullPathName().toRawUTF8(), 1);
        ::setenv ("TAMBERLO_PHRASE_DUMP", phrases.getFullPathName().toRawUTF8(), 1);
        opened = juce::Time::getMillisecondCounterHiRes();
        editor.reset (plugin.createEditorIfNeeded());
        ::unsetenv ("TAMBERLO_PAGE_QUERY");
        ::unsetenv ("TAMBERLO_BRIDGE_LOG");
        ::unsetenv ("TAMBERLO_PHRASE_DUMP");
        if (editor != nullptr && ! editor->isOnDesktop())
        {
            // Left at its own size (a window manager may fill the screen with a normal window), so
            // the page's controls are where a producer sees them at the base size.
            editor->setVisible (true);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        }
    }

    juce::StringArray lines (const juce::String& type) const
    {
        juce::StringArray all, matching;
        all.addLines (log.loadFileAsString());
        for (const auto& line : all)
            if (line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false) == type)
                matching.add (line);
        return matching;
    }

    /// The phrase a "previewBuffer" line stands for: the WAV the page sent, as sent.
    juce::MemoryBlock phrase (int index) const
    {
        juce::MemoryBlock bytes;
        phrases.getChildFile ("phrase-" + juce::String (index + 1) + ".wav").loadFileAsData (bytes);
        return bytes;
    }

    /// The export file name the strip shows after the last export the page sent.
    juce::String stripName() const
    {
        const auto exports = lines ("exportState");
        return exports.isEmpty() ? juce::String()
                                 : exports[exports.size() - 1].fromFirstOccurrenceOf ("filename=", false, false);
    }

    juce::File log, phrases;
    double opened = 0.0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/// The log's time of a line, in ms since the editor opened.
double loggedMs (const juce::String& line) { return line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue(); }

/// From the page's "ready" to its first phrase, in ms (the log's clock); -1 without either.
double readyToFirstPhraseMs (const OpenedEditor& opened)
{
    const auto readies = opened.lines ("ready");
    const auto phrases = opened.lines ("previewBuffer");
    if (readies.isEmpty() || phrases.isEmpty())
        return -1.0;
    return loggedMs (phrases[0]) - loggedMs (readies[0]);
}

/// "loopEndSec=…" of a "previewBuffer" line.
double loopEndOf (const juce::String& line)
{
    return line.fromFirstOccurrenceOf ("loopEndSec=", false, false)
        .upToFirstOccurrenceOf (" ", false, false)
        .getDoubleValue();
}

/// A four-bar loop file: the 105 BPM starter's two bars twice, 24-bit stereo at 48 kHz.
bool writeFourBarLoop (const juce::File& destination)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (juce::File (TAMBERLO_TWO_BAR_LOOP).createInputStream().release(), true));
    if (reader == nullptr)
        return false;
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, length * 2);
    reader->read (&audio, 0, length, 0, true, true);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        audio.copyFrom (c, length, audio, c, 0, length);
    std::unique_ptr<juce::OutputStream> stream (destination.createOutputStream());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), reader->sampleRate, audio.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

TEST_P (PluginHost, ItsEditorComesBackOnTheDroppedLoopBarTempoAndFillAfterAReopenAndInANewInstance)
{
    ASSERT_TRUE (desktop->problem().isEmpty()) << desktop->problem();
    tamberlo::test::PageDriver driver;
    ASSERT_TRUE (driver.isOpen());
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tamberlo-session-host", {}, false);
    ASSERT_TRUE (work.createDirectory());
    struct Cleanup
    {
        juce::File folder;
        ~Cleanup() { folder.deleteRecursively(); }
    } cleanup{ work };
    const auto loop = work.getChildFile ("dropped loop 105bpm.wav");
    ASSERT_TRUE (writeFourBarLoop (loop));
    const char* format = GetParam().formatName;
    // The page's area inside the editor (its export strip below) and where its controls are.
    constexpr int pageWidth = 1020, pageHeight = 776, editorWidth = 1020, editorHeight = 810;
    const auto clickPage = [&] (int x, int y)
    {
        const auto area = driver.findWindow (pageWidth, pageHeight);
        ASSERT_TRUE (area.has_value()) << "no web view window";
        driver.click (area->x + x, area->y + y);
    };
    const double phraseAt105 = 2 * 240.0 / 105.0;
    const auto firstPhrase = [] (const OpenedEditor& opened) { return opened.lines ("previewBuffer").size() > 0; };

    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    // ---- Fresh: the page starts on a starter; the loop is dropped, then bar, tempo and fill ----
    juce::MemoryBlock keptPhrase;
    juce::String keptName;
    double freshMs = 0.0;
    {
        OpenedEditor opened (*plugin, work.getChildFile ("fresh"));
        ASSERT_NE (opened.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return firstPhrase (opened); }, 60000.0)) << "the page never sent a phrase";
        freshMs = juce::Time::getMillisecondCounterHiRes() - opened.opened;
        std::printf ("[ figures ] %s, fresh: \"ready\" to the first phrase %.0f ms\n", GetParam().formatName,
                     readyToFirstPhraseMs (opened));
        if (! pumpUntil ([&] { return driver.findWindow (pageWidth, pageHeight).has_value(); }, 10000.0))
        {
            juce::ChildProcess tree;
            tree.start (juce::StringArray{ "xwininfo", "-root", "-tree" });
            FAIL() << "no web view window of the page's size among:\n" << tree.readAllProcessOutput();
        }

        ASSERT_TRUE (driver.dropFile (loop, editorWidth, editorHeight, 500, 400, [] { pumpFor (10); }))
            << "the editor did not take the drop";
        const auto phraseCount = [&] { return opened.lines ("previewBuffer").size(); };
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                const auto phrases = opened.lines ("previewBuffer");
                return std::abs (loopEndOf (phrases[phrases.size() - 1]) - phraseAt105) < 1e-4;
            },
            30000.0))
            << "the dropped loop's phrase never came";
        pumpFor (1000);

        int before = phraseCount();
        clickPage (982, 225); // next bar
        ASSERT_TRUE (pumpUntil ([&] { return phraseCount() > before; }, 20000.0)) << "no phrase for the next bar";
        pumpFor (500);
        before = phraseCount();
        clickPage (865, 192); // half tempo
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                const auto phrases = opened.lines ("previewBuffer");
                return phrases.size() > before
                       && std::abs (loopEndOf (phrases[phrases.size() - 1]) - 2 * phraseAt105) < 1e-4;
            },
            20000.0))
            << "no phrase at half tempo";
        pumpFor (500);
        before = phraseCount();
        clickPage (522, 375); // the "Tom Tumble" pad
        ASSERT_TRUE (pumpUntil ([&] { return opened.stripName().contains ("Tom Tumble"); }, 20000.0))
            << "the strip never showed the chosen fill's export: " << opened.stripName();
        // Settled: nothing new for a while (the page's record goes out at most twice a second).
        int settled = -1;
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                const int now = opened.lines ("previewBuffer").size() + opened.lines ("exportState").size()
                                + opened.lines ("uiState").size();
                const bool same = now == settled;
                settled = now;
                return same;
            },
            20000.0));
        const auto phrases = opened.lines ("previewBuffer");
        keptPhrase = opened.phrase (phrases.size() - 1);
        keptName = opened.stripName();
        ASSERT_GT (keptPhrase.getSize(), 44u);
        EXPECT_TRUE (keptName.startsWith ("dropped loop 105bpm")) << keptName;
        EXPECT_GT (opened.lines ("sourceAudioEnd").size(), 0) << "the loop's bytes never reached the plugin";
    }

    // The same producer's work after `opened`: the page's first phrase is the kept one, byte for
    // byte (no starter's, nor the kept loop's before its tempo, bar and fill are applied), nothing
    // else follows, and the strip shows the kept name. Answers the time from the editor's opening
    // until then.
    const auto expectSameWork = [&] (const OpenedEditor& opened, const char* when) -> double
    {
        int count = 0;
        const bool same = pumpUntil (
            [&]
            {
                count = opened.lines ("previewBuffer").size();
                return count > 0 && opened.phrase (count - 1) == keptPhrase && opened.stripName() == keptName;
            },
            60000.0);
        const double ms = juce::Time::getMillisecondCounterHiRes() - opened.opened;
        EXPECT_TRUE (same) << when << ": after " << count << " phrases the last is "
                           << (count > 0 ? opened.phrase (count - 1).getSize() : 0) << " bytes (kept "
                           << keptPhrase.getSize() << ") and the strip shows \"" << opened.stripName() << "\", not \""
                           << keptName << "\"";
        pumpFor (1500);
        const auto phrases = opened.lines ("previewBuffer");
        EXPECT_EQ (phrases.size(), 1) << when << ": the page sent other phrases than the kept one";
        const auto first = opened.phrase (0);
        EXPECT_TRUE (first == keptPhrase) << when << ": the first phrase is " << first.getSize() << " bytes (kept "
                                          << keptPhrase.getSize() << ") or other bytes";
        EXPECT_TRUE (opened.phrase (phrases.size() - 1) == keptPhrase) << when << ": a phrase came after the kept one";
        std::printf ("[ figures ] %s, %s: the kept phrase was phrase %d of the page; \"ready\" to it %.0f ms\n",
                     GetParam().formatName, when, count, readyToFirstPhraseMs (opened));
        return ms;
    };

    // ---- The window closed and opened again: the same instance ----
    double reopenMs = 0.0;
    {
        OpenedEditor opened (*plugin, work.getChildFile ("reopened"));
        ASSERT_NE (opened.editor, nullptr);
        reopenMs = expectSameWork (opened, "reopened");
    }

    // ---- The project saved and opened: a new instance given the host's state ----
    const auto state = stateOf (*plugin);
    plugin.reset();
    auto restored = instantiate();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    restored->prepareToPlay (48000.0, 512);
    double newInstanceMs = 0.0;
    {
        OpenedEditor opened (*restored, work.getChildFile ("new-instance"));
        ASSERT_NE (opened.editor, nullptr);
        newInstanceMs = expectSameWork (opened, "new instance");
    }
    std::printf ("[ figures ] %s: editor open to first phrase %.0f ms fresh, %.0f ms restored on reopen, %.0f ms "
                 "restored in a new instance; host state %zu bytes for a four-bar 48 kHz 24-bit stereo loop "
                 "(%lld bytes of WAV)\n",
                 format, freshMs, reopenMs, newInstanceMs, state.getSize(), (long long) loop.getSize());
}

namespace
{
/// A host's transport as a play head: playing in 4/4 at a tempo the test may change at any time,
/// moved on by each block the audio thread renders.
class PlayingTransport : public juce::AudioPlayHead
{
public:
    std::atomic<double> bpm{ 120.0 };

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (bpm.load());
        info.setTimeSignature (TimeSignature{ 4, 4 });
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / rate);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
        return info;
    }

    /// The audio thread, after each block.
    void advance (int numSamples)
    {
        samples += numSamples;
        ppq = ppq.load() + numSamples / rate * bpm.load() / 60.0;
    }

    /// Milliseconds from where the transport is (as of its last block) to its next bar line.
    double msToNextBar() const
    {
        const double intoBar = std::fmod (ppq.load(), 4.0);
        return (4.0 - intoBar) * 60000.0 / bpm.load();
    }

    const double rate = 48000.0;

private:
    juce::int64 samples = 0;
    std::atomic<double> ppq{ 0.0 };
};

/// Calls the plugin's processBlock from a thread of its own at the pace of real time (as a host's
/// audio thread does), its play head reporting `transport`, until destroyed.
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& pluginToRun, PlayingTransport& transportToReport)
        : plugin (pluginToRun), transport (transportToReport)
    {
        plugin.setPlayHead (&transport);
        plugin.prepareToPlay (transport.rate, block);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
        plugin.releaseResources();
        plugin.setPlayHead (nullptr);
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        auto next = juce::Time::getMillisecondCounterHiRes();
        while (running)
        {
            buffer.clear();
            midi.clear();
            plugin.processBlock (buffer, midi);
            transport.advance (block);
            next += block * 1000.0 / transport.rate;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                juce::Thread::sleep ((int) std::ceil (wait));
        }
    }

    static constexpr int block = 512;
    juce::AudioPluginInstance& plugin;
    PlayingTransport& transport;
    std::atomic<bool> running{ true };
    std::thread thread;
};

/// Whether a two-bar phrase of `loopEndSec` is at `bpm` or a tempo folded from it by an octave.
bool phraseAtTempo (double loopEndSec, double bpm)
{
    const double bars = loopEndSec * bpm / 240.0;
    for (const double expected : { 1.0, 2.0, 4.0 })
        if (std::abs (bars - expected) < 1e-3)
            return true;
    return false;
}
} // namespace

// The host tempo changed while the audition plays along with the host: the phrase in the voice
// stays (no stop, no empty phrase) until the one phrase of the new tempo arrives, armed to start
// on the host's next bar line. VST3 only: the page's part is the same in both formats, and the LV2 host's play
// head is checked where the plugin reads it.
class PluginHostLive : public PluginHost
{
};

TEST_P (PluginHostLive, AHostTempoChangeWhilePlayingKeepsThePhraseUntilTheNewTempoOnABarLine)
{
    ASSERT_TRUE (desktop->problem().isEmpty()) << desktop->problem();
    tamberlo::test::PageDriver driver;
    ASSERT_TRUE (driver.isOpen());
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tamberlo-host-tempo", {}, false);
    ASSERT_TRUE (work.createDirectory());
    struct Cleanup
    {
        juce::File folder;
        ~Cleanup() { folder.deleteRecursively(); }
    } cleanup{ work };
    constexpr int pageWidth = 1020, pageHeight = 776;
    constexpr double firstBpm = 120.0, secondBpm = 132.0;

    auto plugin = instantiate();
    ASSERT_NE (plugin, nullptr);
    PlayingTransport transport;
    std::optional<AudioThread> audio;
    audio.emplace (*plugin, transport);
    OpenedEditor opened (*plugin, work);
    ASSERT_NE (opened.editor, nullptr);
    const auto lastPhraseAt = [&] (double bpm)
    {
        const auto phrases = opened.lines ("previewBuffer");
        return phrases.size() > 0 && phraseAtTempo (loopEndOf (phrases[phrases.size() - 1]), bpm);
    };
    // The starter loop, following the host: its phrase at the host's tempo.
    ASSERT_TRUE (pumpUntil ([&] { return lastPhraseAt (firstBpm); }, 60000.0))
        << "no phrase at the host's tempo: " << opened.lines ("previewBuffer").joinIntoString (" | ");
    pumpFor (1000);
    const auto area = driver.findWindow (pageWidth, pageHeight);
    ASSERT_TRUE (area.has_value()) << "no web view window";
    driver.click (area->x + 71, area->y + 133); // the play key
    ASSERT_TRUE (pumpUntil ([&] { return opened.lines ("previewArm").size() > 0; }, 10000.0))
        << "the audition was not armed with the host playing";
    pumpFor (2500); // past the host's next bar line (2 s at 120 BPM): the audition plays

    const auto before = opened.lines ("previewBuffer");
    const double oldLoopEnd = loopEndOf (before[before.size() - 1]);
    const double newLoopEnd = oldLoopEnd * firstBpm / secondBpm;
    juce::StringArray all;
    all.addLines (opened.log.loadFileAsString());
    const int changedAt = all.size();
    const auto changed = juce::Time::getMillisecondCounterHiRes();
    transport.bpm = secondBpm;
    // Polled every few ms (rather than pumpUntil's 20): where the host's bar is when the new
    // phrase, and the arm the page sends with it, come in.
    bool swapped = false;
    while (! (swapped = lastPhraseAt (secondBpm)) && juce::Time::getMillisecondCounterHiRes() - changed < 30000.0)
        pumpFor (1);
    ASSERT_TRUE (swapped) << "no phrase at the new tempo";
    const double swapMs = juce::Time::getMillisecondCounterHiRes() - changed;
    const double barLeftMs = transport.msToNextBar();
    pumpFor (1500);
    audio.reset();

    all.clearQuick();
    all.addLines (opened.log.loadFileAsString());
    juce::StringArray since;
    for (int i = changedAt; i < all.size(); ++i)
    {
        // What the voice is told: its phrase, and starts and stops.
        const auto request = all[i].fromFirstOccurrenceOf (" ", false, false);
        for (const char* type : { "previewBuffer ", "previewStop", "previewPlay ", "previewArm " })
            if (request.startsWith (type))
                since.add (request);
    }
    ASSERT_GE (since.size(), 1);
    EXPECT_TRUE (since[0].startsWith ("previewBuffer")) << "before the new phrase: " << since[0];
    EXPECT_NEAR (loopEndOf (since[0]), newLoopEnd, 1e-3);
    const auto audioSec = since[0].fromFirstOccurrenceOf ("audioSec=", false, false).getDoubleValue();
    EXPECT_GT (audioSec, 0.0) << "an empty phrase";
    int buffers = 0;
    for (const auto& line : since)
    {
        buffers += line.startsWith ("previewBuffer ") ? 1 : 0;
        EXPECT_FALSE (line.startsWith ("previewStop")) << "the audition stopped: " << since.joinIntoString (" | ");
    }
    EXPECT_EQ (buffers, 1) << since.joinIntoString (" | ");
    // The audition goes on in the new phrase, armed: the plugin starts it on the host's next bar
    // line, so it must start on a bar line of the new phrase to stay in phase with the host's bars.
    ASSERT_GE (since.size(), 2) << "the audition was not carried on in the new phrase";
    EXPECT_TRUE (since[1].startsWith ("previewArm")) << since[1];
    const double barSec = newLoopEnd / 2.0;
    const double offset = since[1].fromFirstOccurrenceOf ("offsetSec=", false, false).getDoubleValue();
    const double fromBar = std::fmod (offset, barSec);
    const double offBarSec = std::min (fromBar, barSec - fromBar);
    std::printf ("[ figures ] %s: host tempo %.0f → %.0f BPM while playing: the new phrase %.0f ms after the "
                 "change, %.0f ms before the host's next bar line; armed to start %.3f ms from a bar line of it\n",
                 GetParam().formatName, firstBpm, secondBpm, swapMs, barLeftMs, offBarSec * 1000.0);
    ASSERT_LT (offBarSec, 1e-3) << "armed mid-bar at " << offset << " s in bars of " << barSec << " s";
}

INSTANTIATE_TEST_SUITE_P (Bundles,
                          PluginHostLive,
                          ::testing::Values (bundles[0]),
                          [] (const auto& info) { return std::string (info.param.formatName); });

INSTANTIATE_TEST_SUITE_P (Bundles,
                          PluginHost,
                          ::testing::ValuesIn (bundles),
                          [] (const auto& info) { return std::string (info.param.formatName); });

int main (int argc, char** argv)
{
    const tamberlo::test::FreshMachine machine (TAMBERLO_FONT_DIR);
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (desktop);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
