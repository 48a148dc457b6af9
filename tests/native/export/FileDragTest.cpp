/*
 * Covers the step between an export and a system drag: writing the bytes to a private folder and
 * naming the file as a URI. writeDragFile takes a base folder and puts the file in a folder called
 * Sablewick inside it; dragTempFolder picks that base from the environment. Obstacles are set up
 * on a real file system, and a refusal must give no file and exactly one log line. LogCapture
 * collects those lines and has to be alive before the call under test.
 */
#include "export/FileDrag.h"
#include "TestSupport.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
/// Collects what is logged while it is alive.
struct LogCapture : juce::Logger
{
    juce::StringArray lines;
    // The logger is global to the process and JUCE does not own it, so the destructor must clear
    // it before this object goes. It sets null and does not restore an earlier logger, so captures
    // must not overlap.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
};

const juce::String wavBytes = juce::Base64::toBase64 ("RIFF", 4);
} // namespace

TEST (FileDrag, AFileThatCannotBeWrittenIsNoFileAndIsLogged)
{
    const struct
    {
        const char* what;
        // Puts the obstacle in place and returns the base folder to hand to writeDragFile.
        std::function<juce::File (const TempFolder&)> blockedTemp;
    } cases[] = {
        { "the temporary folder is a file",
          [] (const TempFolder& t)
          {
              t.touch ("plain");
              return t.folder.getChildFile ("plain");
          } },
        { "a folder stands where the file would go",
          [] (const TempFolder& t)
          {
              // Creates the whole path, so a folder bears the file's name. The folder inside keeps
              // it from being empty, and a rename cannot replace a folder that has content.
              t.folder.getChildFile ("Sablewick/fill - 120 bpm.wav/inside").createDirectory();
              return t.folder;
          } },
    };
    for (const auto& c : cases)
    {
        const TempFolder temp;
        const LogCapture log;
        const auto file = writeDragFile (c.blockedTemp (temp), "fill - 120 bpm.wav", wavBytes);
        EXPECT_FALSE (file.has_value()) << c.what;
        EXPECT_EQ (log.lines.size(), 1) << c.what;
        EXPECT_TRUE (log.lines[0].startsWith ("Export drag: cannot")) << c.what << ": " << log.lines[0];
    }

    // The same name and bytes work in an ordinary folder, so the refusals above come from the
    // obstacles.
    const TempFolder temp;
    const auto written = writeDragFile (temp.folder, "fill - 120 bpm.wav", wavBytes);
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (written->loadFileAsString(), "RIFF");
}

TEST (FileDrag, TheStripStartsNoDragWithoutAFile)
{
    TempFolder temp;
    temp.touch ("plain");
    auto processor = makeProcessor();
    SablewickEditor editor (*processor);
    editor.emitForTesting = [] (const juce::Identifier&, const juce::var&) {};
    editor.desktop.temp = temp.folder.getChildFile ("plain"); // no folder can be made inside a file
    int drags = 0;
    editor.desktop.dragFile = [&drags] (const juce::File&, juce::Component&, std::function<void()>)
    {
        ++drags;
        return true;
    };
    auto* record = new juce::DynamicObject();
    record->setProperty ("type", "exportState");
    record->setProperty ("filename", "fill.wav");
    record->setProperty ("base64", wavBytes);
    editor.handleFromPage (juce::var (record));

    auto& strip = editor.getExportStrip();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> down (100.0f, 17.0f);
    const juce::MouseEvent moved (juce::Desktop::getInstance().getMainMouseSource(), down.translated (30.0f, 0.0f), {},
                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &strip, &strip, now, down, now, 1, true);
    // Installed after the setup, so the one line counted below comes from the drag itself.
    const LogCapture log;
    // Thirty pixels is far enough to be a drag, so it is the failed write that stops it before
    // dragFile is called.
    strip.mouseDrag (moved);
    EXPECT_EQ (drags, 0);
    EXPECT_FALSE (strip.isDragging());
    EXPECT_EQ (log.lines.size(), 1);
}

TEST (FileDrag, FileUrisArePercentEncodedUtf8)
{
    // ASCII letters, digits, the slash and - . _ ~ stay as they are, and other bytes become % and
    // two hex digits. An accented e is two bytes in UTF-8, C3 A9, so it turns into %C3%A9. A
    // percent sign must itself become %25, or a reader would take it for the start of an escape.
    const struct
    {
        const char* path;
        const char* uri;
    } cases[] = {
        { "/tmp/Sablewick/fill.wav", "file:///tmp/Sablewick/fill.wav" },
        { "/tmp/Sablewick/Groove - 120 bpm - fill 3.wav",
          "file:///tmp/Sablewick/Groove%20-%20120%20bpm%20-%20fill%203.wav" },
        { "/tmp/100%.mid", "file:///tmp/100%25.mid" },
        { "/tmp/take #2?.wav", "file:///tmp/take%20%232%3F.wav" },
        { "/tmp/caf\xc3\xa9 \xe2\x99\xa9.wav", "file:///tmp/caf%C3%A9%20%E2%99%A9.wav" },
        { "/tmp/a-Z_0.9~", "file:///tmp/a-Z_0.9~" },
        { "/tmp/[x]+(y)&z=1;a,b'c!@$", "file:///tmp/%5Bx%5D%2B%28y%29%26z%3D1%3Ba%2Cb%27c%21%40%24" },
        { "/tmp/tab\tnew\nline\\", "file:///tmp/tab%09new%0Aline%5C" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fileUri (juce::File (juce::String::fromUTF8 (c.path))), c.uri) << c.path;
}

namespace
{
mode_t modeOf (const juce::File& folder)
{
    // The keyword struct is needed because stat is also the name of a function; the empty braces
    // zero the fields.
    struct stat info
    {
    };
    // lstat reports on a link itself instead of its target. The mask drops the file type and keeps
    // the permission bits. A failed call gives 0, which can never equal the 0700 expected below.
    return lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
}
} // namespace

TEST (FileDrag, TheDragFolderIsThisUsersAloneAndNeverALink)
{
    // A missing per-user folder is made private, and so is "Sablewick" inside it.
    {
        const TempFolder temp;
        const auto base = temp.folder.getChildFile ("tamberlo-1");
        ASSERT_TRUE (writeDragFile (base, "a.wav", wavBytes).has_value());
        EXPECT_EQ (modeOf (base), 0700u);
        EXPECT_EQ (modeOf (base.getChildFile ("Sablewick")), 0700u);
    }
    // An existing drag folder of this user is narrowed to 0700.
    {
        const TempFolder temp;
        const auto folder = temp.folder.getChildFile ("Sablewick");
        ASSERT_TRUE (folder.createDirectory());
        // Set explicitly, because the mode of a newly created folder depends on the umask of the
        // process.
        ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
        ASSERT_TRUE (writeDragFile (temp.folder, "a.wav", wavBytes).has_value());
        EXPECT_EQ (modeOf (folder), 0700u);
    }

    const struct
    {
        const char* what;
        // Sets up one unacceptable folder and returns the base to pass on; elsewhere is where a
        // link would lead.
        std::function<juce::File (const TempFolder&, const juce::File& elsewhere)> prepare;
    } refused[] = {
        { "the drag folder is a link to another folder",
          [] (const TempFolder& t, const juce::File& elsewhere)
          {
              // The base itself is fine here, so the check has to look at the inner folder too.
              elsewhere.createSymbolicLink (t.folder.getChildFile ("Sablewick"), true);
              return t.folder;
          } },
        { "the per-user folder is a link",
          [] (const TempFolder& t, const juce::File& elsewhere)
          {
              const auto link = t.folder.getChildFile ("tamberlo-1");
              elsewhere.createSymbolicLink (link, true);
              return link;
          } },
        { "the per-user folder is writable by others",
          [] (const TempFolder& t, const juce::File&)
          {
              const auto open = t.folder.getChildFile ("open");
              open.createDirectory();
              // Mode 0777 lets other users add or swap entries in the folder, so it cannot serve
              // as a private base.
              chmod (open.getFullPathName().toRawUTF8(), 0777);
              return open;
          } },
        { "the per-user folder belongs to another user",
          [] (const TempFolder& t, const juce::File&)
          {
              const auto theirs = t.folder.getChildFile ("theirs");
              theirs.createDirectory();
              // Handing a folder to another owner takes root, so the ownership rule itself is
              // exercised only when the tests run as root.
              if (geteuid() == 0)
                  EXPECT_EQ (chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);
              else
                  chmod (theirs.getFullPathName().toRawUTF8(), 0777); // refused as well, for another reason
              return theirs;
          } },
    };
    for (const auto& c : refused)
    {
        const TempFolder temp, elsewhere;
        const LogCapture log;
        const auto file = writeDragFile (c.prepare (temp, elsewhere.folder), "a.wav", wavBytes);
        EXPECT_FALSE (file.has_value()) << c.what;
        // The refusal has to come before any write: nothing may have appeared at the far end of
        // the link.
        EXPECT_EQ (elsewhere.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.what;
        // An assertion that stops the test, since the next line reads the first entry.
        ASSERT_EQ (log.lines.size(), 1) << c.what;
        EXPECT_TRUE (log.lines[0].startsWith ("Export drag: cannot")) << c.what;
    }
}

TEST (FileDrag, TheDragFolderIsTheRuntimeFolderOrAPerUserOne)
{
    // The environment belongs to the whole process, so the value is kept and put back at the end.
    // The checks between are EXPECTs, which do not return early and so cannot skip that.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    // The effective user id in the name gives each user a separate folder under the shared
    // temporary one.
    const auto perUser = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("tamberlo-" + juce::String ((juce::int64) geteuid()));
    const TempFolder runtime;
    // Access for the owner alone is what makes the runtime folder acceptable; the same folder is
    // rejected below once its mode is 0777.
    chmod (runtime.folder.getFullPathName().toRawUTF8(), 0700);

    setenv ("XDG_RUNTIME_DIR", runtime.folder.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (dragTempFolder(), runtime.folder);
    chmod (runtime.folder.getFullPathName().toRawUTF8(), 0777);
    EXPECT_EQ (dragTempFolder(), perUser) << "a runtime folder others can write to is not used";
    // A relative path would depend on the current directory, so it counts as no runtime folder at
    // all.
    setenv ("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ (dragTempFolder(), perUser);
    unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_EQ (dragTempFolder(), perUser);
    EXPECT_NE (perUser.getFullPathName(), "/tmp/Sablewick");

    // With no earlier value the variable stays unset, as unsetenv left it.
    if (previous.isNotEmpty())
        setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
}
