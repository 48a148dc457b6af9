#include "editor/DirectOutputOpener.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tamberlo::test;

// The real opener against the devices of this process's environment, made the same on every
// machine: ALSA reads an empty configuration (so it has no device to offer, sound cards or not)
// and JACK looks for a server of this test's own name, which the test starts itself on JACK's
// dummy driver (Debian's jackd2) when it wants a device.

namespace
{
/// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, const std::string& value) : name (nameToSet)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        ::setenv (name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

/// No ALSA device and a JACK server name of this process's own.
struct NoSystemDevices
{
    NoSystemDevices() { alsaConfig.replaceWithText ({}); }

    juce::TemporaryFile alsaConfigFile{ ".conf" };
    juce::File alsaConfig = alsaConfigFile.getFile();
    const std::string serverName = "tamberlo-opener-test-" + std::to_string (::getpid());
    ScopedEnvironment alsa{ "ALSA_CONFIG_PATH", alsaConfig.getFullPathName().toStdString() };
    ScopedEnvironment jack{ "JACK_DEFAULT_SERVER", serverName };
};

/// The output devices JACK offers right now (its clients with input ports; "system" is the
/// server's own driver).
juce::StringArray jackOutputs()
{
    std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (type == nullptr)
        return {};
    type->scanForDevices();
    return type->getDeviceNames (false);
}

/// jackd on the dummy driver under `name`, stopped (SIGTERM, then SIGKILL) when the object goes.
class JackServer
{
public:
    JackServer (const std::string& name, int rate)
    {
        const auto rateText = std::to_string (rate);
        std::vector<std::string> args{ "jackd", "--no-realtime", "--name", name, "-d", "dummy",
                                       "-r",    rateText,        "-p",     "256" };
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back (arg.data());
        argv.push_back (nullptr);
        spawnError = ::posix_spawnp (&pid, "jackd", nullptr, nullptr, argv.data(), environ);
        if (spawnError != 0)
            pid = -1;
    }

    ~JackServer()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        for (int i = 0; i < 100; ++i)
        {
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    bool started() const noexcept { return pid > 0; }
    std::string error() const { return std::strerror (spawnError); }

    /// Waits up to `seconds` until the server offers its "system" output device.
    bool waitUntilRunning (int seconds) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            if (jackOutputs().contains ("system"))
                return true;
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
                return false; // the server gave up
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return false;
    }

private:
    pid_t pid = -1;
    int spawnError = 0;
};
} // namespace

TEST (DirectOutputOpener, OpensJacksDummyServerAndItsCallbackPlaysThePreviews)
{
    const NoSystemDevices devices;
    JackServer server (devices.serverName, 44100);
    ASSERT_TRUE (server.started()) << "jackd (Debian's jackd2) could not be started: " << server.error();
    ASSERT_TRUE (server.waitUntilRunning (10)) << "jackd did not offer its dummy device within 10 s";

    auto p = makeProcessor();
    p->setPreviewShot (constantBuffer (2, 300, 0.5f), 44100.0);
    p->previewShotStart (0.0);
    p->lastBlockMs = SablewickProcessor::nowMs() - 1000.0; // the host has stopped calling the block

    ASSERT_TRUE (tamberlo::openDirectOutput (*p));
    ASSERT_NE (p->directDevice, nullptr);
    ASSERT_NE (p->directDeviceType, nullptr);
    EXPECT_EQ (p->directDeviceType->getTypeName(), "JACK");
    EXPECT_EQ (p->directDevice->getName(), "system");
    EXPECT_TRUE (p->directDevice->isOpen());
    EXPECT_TRUE (p->directDevice->isPlaying());
    EXPECT_EQ (p->directDevice->getActiveOutputChannels().toInteger(), 0b11);
    EXPECT_EQ (p->directDevice->getActiveInputChannels().countNumberOfSetBits(), 0);
    EXPECT_EQ (p->directRate.load(), 44100.0) << "the callback was told the device's rate";

    // Only the device's own callback plays the shot to its end.
    for (int i = 0; i < 500 && p->shotEndedCount.load() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (p->shotEndedCount.load(), 1);
    EXPECT_EQ (p->shotPlaying.load(), 0);

    p->closeDirectOutput();
    EXPECT_EQ (p->directDevice, nullptr);
    EXPECT_EQ (p->directDeviceType, nullptr);
}

TEST (DirectOutputOpener, HoldsNothingWhenNoDeviceOpens)
{
    const NoSystemDevices devices; // no ALSA device, and no JACK server of this name runs
    ASSERT_TRUE (jackOutputs().isEmpty());

    auto p = makeProcessor();
    p->setPreviewMain (constantBuffer (2, 4800, 0.5f), 48000.0, 0.0);
    p->previewPlay (0.0);
    p->lastBlockMs = SablewickProcessor::nowMs() - 1000.0;

    EXPECT_FALSE (tamberlo::openDirectOutput (*p));
    EXPECT_EQ (p->directDevice, nullptr);
    EXPECT_EQ (p->directDeviceType, nullptr);
    EXPECT_EQ (p->directRate.load(), 0.0) << "no callback was started";
    EXPECT_FALSE (tamberlo::openDirectOutput (*p)) << "a second try finds nothing either";
    EXPECT_EQ (p->directDevice, nullptr);
}
