// "openExternal" through the dispatcher and the real launcher, with a fake `xdg-open` first on
// PATH that writes its arguments to a file per launch (NUL-separated) and does nothing else.

#include "TestSupport.h"
#include "desktop/BrowserLauncher.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace tamberlo;
using namespace tamberlo::test;

namespace
{
/// The fake opener as the only program on PATH for the life of the fixture (so a fake that
/// cannot run never lets the system's opener start a browser), and the launches it recorded.
/// `body` runs after the arguments were written down.
struct FakeOpener
{
    // Declared first because the folders below are built from it, and members are initialised in
    // this order.
    TempFolder root;
    juce::File bin = root.folder.getChildFile ("bin"), launches = root.folder.getChildFile ("launches");
    juce::File marker = root.folder.getChildFile ("marker");
    // Read before the constructor body replaces PATH, so the destructor can put the old value
    // back.
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");

    explicit FakeOpener (const juce::String& body = {})
    {
        bin.createDirectory();
        launches.createDirectory();
        const auto script = bin.getChildFile (BrowserLauncher::openerProgram);
        // mktemp is called by its full path, since PATH will hold nothing but the fake, and gives
        // each launch its own file. Ending each argument with NUL keeps spaces and line breaks
        // inside it intact.
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(/usr/bin/mktemp '" + launches.getFullPathName()
                                    + "/launch.XXXXXX')\"\n" + body,
                                false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), 0755);
        ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    }
    ~FakeOpener() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

    /// Each launch's arguments (without the program's name), and forgets them.
    std::vector<std::vector<std::string>> takeLaunches() const
    {
        std::vector<std::vector<std::string>> found;
        for (const auto& file : launches.findChildFiles (juce::File::findFiles, false))
        {
            std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
            std::vector<std::string> args;
            // The last NUL ends an argument and does not start another, so no extra empty one
            // appears, while an argument that is really empty is kept.
            for (std::string arg; std::getline (in, arg, '\0');)
                args.push_back (arg);
            found.push_back (args);
            // Deleting the record lets the next case count from zero.
            file.deleteFile();
        }
        return found;
    }
};

/// This process's children that are still there (zombies included) and run the opener.
int openerChildren()
{
    int count = 0;
    std::error_code error;
    // With an error code passed in, a /proc that cannot be opened gives an empty range and a count
    // of 0 instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        // Only the entries made wholly of digits are processes.
        if (entry.path().filename().string().find_first_not_of ("0123456789") != std::string::npos)
            continue;
        std::ifstream file (entry.path() / "stat");
        // A process may vanish between the listing and this read; the text is then empty, no
        // parentheses are found and the entry is skipped.
        std::string stat ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        // The name stands in parentheses and may contain some itself, so the closing one is
        // searched from the end.
        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        // The state and the parent's id follow the name. Linux gives a script started through its
        // #! line the script's own name, so the fake is found as the opener and not as sh.
        if (std::sscanf (stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid()
            && stat.substr (open + 1, close - open - 1) == BrowserLauncher::openerProgram)
            ++count;
    }
    return count;
}
} // namespace

// An accepted address has to reach the opener unchanged as its sole argument; a refused one must
// start nothing. The marker file would appear if the command inside an address were run.
TEST (OpenExternal, HostileAddressesLaunchNothingOrExactlyTheAddressAndRunNoCommand)
{
    FakeOpener opener;
    const auto m = opener.marker.getFullPathName();
    // Escaped text is passed on as it stands, while the raw form is refused: %24%28 launches and
    // $( does not. The scheme must be lower-case https, and a host is required. A path of 4000
    // characters passes and one of 100,000 is refused.
    const struct
    {
        juce::String url;
        bool launched;
    } cases[] = {
        { "https://example.com/help?x=1&y=2#top", true },
        { "https://example.com/a;b", true },
        { "https://example.com:8443/%24%28touch%20" + m + "%29", true },
        { "https://example.com/%0Atouch%20" + m, true },
        { "https://user@[::1]:443/x", true },
        { "https://example.com/" + juce::String::repeatedString ("a", 4000), true },
        { "https://example.com/$(touch${IFS}" + m + ")", false },
        { "https://example.com/`touch${IFS}" + m + "`", false },
        { "https://example.com/\"; touch " + m + "; \"", false },
        { "https://example.com/'$(touch${IFS}" + m + ")'", false },
        { "https://example.com/\ntouch " + m, false },
        { "https://example.com/x\\\"$(touch${IFS}" + m + ")", false },
        { "https://example.com/|touch${IFS}" + m, false },
        { "https://example.com/ x", false },
        { "https://example.com/\t", false },
        { juce::String::fromUTF8 ("https://example.com/caf\xc3\xa9"), false },
        { "https://example.com/" + juce::String::repeatedString ("a", 100'000), false },
        { "https://", false },
        { "https:///path", false },
        { "https://:443/", false },
        { "https://-x/", false },
        { "https://example.com:80x/", false },
        { "https://[zz]/", false },
        { "http://example.com/", false },
        { "HTTPS://example.com/", false },
        { "file:///etc/passwd", false },
        { "", false },
    };

    auto processor = makeProcessor();
    {
        SablewickEditor editor (*processor);
        editor.emitForTesting = [] (const juce::Identifier&, const juce::var&) {};
        for (const auto& c : cases)
        {
            // The var made from this pointer holds the reference that frees the object, so there
            // is no delete.
            auto* record = new juce::DynamicObject();
            record->setProperty ("type", "openExternal");
            record->setProperty ("url", c.url);
            editor.handleFromPage (juce::var (record));
            // Waiting until no opener runs means its record is complete before it is read. The
            // messages have to be pumped meanwhile, because the launcher collects openers from a
            // timer.
            EXPECT_TRUE (pumpMessagesUntil ([] { return BrowserLauncher::openersRunning() == 0; }, 10000));

            const auto launches = opener.takeLaunches();
            // Shortened for the failure messages only; the comparison below uses the full address.
            const auto shown = c.url.substring (0, 80).toStdString();
            if (c.launched)
            {
                // This has to stop the test on failure, because the next line reads the first
                // launch.
                ASSERT_EQ (launches.size(), 1u) << shown;
                // Comparing the whole list also catches an address split in two or an option added
                // to it.
                EXPECT_EQ (launches[0], std::vector<std::string>{ c.url.toStdString() }) << shown;
            }
            else
            {
                EXPECT_TRUE (launches.empty()) << shown;
            }
            EXPECT_FALSE (opener.marker.exists()) << "a command ran for " << shown;
        }
        // The launcher's timer collects each opener once it has exited: no zombie is left.
        EXPECT_TRUE (pumpMessagesUntil ([] { return openerChildren() == 0; }, 5000));
    }
}

TEST (OpenExternal, TheOpenerIsStartedWithoutWaitingAndReapedLater)
{
    // An opener that stays a while, as one starting a browser may.
    FakeOpener opener ("/bin/sleep 1\n");
    // Here the launcher is used directly, without editor or dispatcher. The fake's sleep is given
    // by its full path because PATH no longer leads to the system's programs.
    BrowserLauncher launcher;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (launcher.open ("https://example.com/"));
    // The limit is half of the opener's one-second sleep, so an open that waited for it to exit
    // would fail.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0) << "open does not wait for the opener";
    EXPECT_EQ (BrowserLauncher::openersRunning(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([] { return BrowserLauncher::openersRunning() == 0; }, 10000));
    // Zombies count here too, so 0 shows that the opener was collected and has not merely exited.
    EXPECT_EQ (openerChildren(), 0);
}
