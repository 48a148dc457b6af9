#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tamberlo
{

/// Opens https addresses in the user's default browser by running `xdg-open <url>` directly:
/// posix_spawnp with an argument vector, the address as one argument, so no shell ever reads it.
/// Only an address that `isSafeUrl` accepts is opened. The opener gets no descriptor of the host
/// above standard error, and is reaped by a timer once it exits (no zombie, no waiting).
///
/// Message thread: construction, `open`, the destructor and the reaping timer. `isSafeUrl`:
/// any thread.
class BrowserLauncher : private juce::Timer
{
public:
    /// Starts argv[0] (looked up on PATH) with `argv`; the child's process id, or -1.
    using Spawn = std::function<pid_t (const std::vector<std::string>& argv)>;

    /// `spawn` replaces the real start (tests and fuzzing record the argument vector instead).
    explicit BrowserLauncher (Spawn spawn = spawnOnPath);
    /// Openers still running are handed to a process-wide list that later launchers reap.
    ~BrowserLauncher() override;

    /// Starts the opener for `url` when `isSafeUrl` accepts it; true when one was started.
    bool open (const juce::String& url);

    /// An absolute https address ("https://", case-sensitive) with a host (letters, digits, "-",
    /// "." or a bracketed IPv6 literal; an optional numeric port) and no more than `maxUrlBytes`,
    /// made only of the characters a URL may hold (RFC 3986: letters, digits, "-._~:/?#[]@!&()*+,;="
    /// and "%"), less "$" and "'". So no control character, space, quote, backslash, backtick,
    /// "$", "|", "<", ">" or non-ASCII byte reaches the opener (itself a shell script).
    static bool isSafeUrl (const juce::String& url);

    /// The real start: posix_spawnp without a shell, descriptors above 2 closed in the child,
    /// signal mask and dispositions reset.
    static pid_t spawnOnPath (const std::vector<std::string>& argv);

    static constexpr const char* openerProgram = "xdg-open";
    static constexpr int maxUrlBytes = 4096;
    /// How often finished openers are collected while any runs.
    static constexpr int reapIntervalMs = 250;

    /// Openers started by any launcher and not yet reaped. Message thread.
    static int openersRunning();

private:
    void timerCallback() override;

    Spawn spawn;
};

} // namespace tamberlo
