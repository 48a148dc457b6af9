/*
 * Checks an address, starts the desktop's opener on it as a child process and later collects that
 * child's exit status. A successful open() puts the new pid into one process-wide list shared by
 * all launchers, then starts the timer. The timer, openersRunning() and the destructor all use the
 * same non-blocking sweep of that list, and the timer stops itself once the list is empty.
 */
#include "BrowserLauncher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tamberlo
{
namespace
{
    /// Openers not yet reaped, from every launcher in the process (one that closed leaves its
    /// children here). Message thread.
    std::vector<pid_t>& unreaped()
    {
        static std::vector<pid_t> children;
        return children;
    }

    /// Collects the openers that have exited, without waiting.
    void reapExited()
    {
        auto& children = unreaped();
        children.erase (std::remove_if (children.begin(), children.end(),
                                        [] (pid_t pid)
                                        {
                                            // waitpid gives 0 while the child still runs, so its
                                            // entry stays for the next sweep. ECHILD means there
                                            // is no such child left to wait for; without that case
                                            // the entry would never leave the list and the timer
                                            // would keep running.
                                            int status = 0;
                                            const auto result = ::waitpid (pid, &status, WNOHANG);
                                            return result == pid || (result < 0 && errno == ECHILD);
                                        }),
                        children.end());
    }

    bool isHostCharacter (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
} // namespace

BrowserLauncher::BrowserLauncher (Spawn spawnToUse) : spawn (std::move (spawnToUse)) {}

BrowserLauncher::~BrowserLauncher()
{
    stopTimer();
    reapExited();
}

int BrowserLauncher::openersRunning()
{
    reapExited();
    return (int) unreaped().size();
}

bool BrowserLauncher::isSafeUrl (const juce::String& url)
{
    const std::string text = url.toStdString();
    const std::string scheme = "https://";
    if (text.size() > (size_t) maxUrlBytes || text.compare (0, scheme.size(), scheme) != 0)
        return false;
    static const char* const allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                       "-._~:/?#[]@!&()*+,;=%";
    // strchr also matches the terminator of the allowed list, so a zero byte has to be refused
    // separately.
    for (const char c : text)
        if (c == '\0' || std::strchr (allowed, c) == nullptr)
            return false;

    // The authority runs to the first "/", "?" or "#"; its host follows any user part.
    const auto authorityEnd = text.find_first_of ("/?#", scheme.size());
    auto authority = text.substr (scheme.size(),
                                  authorityEnd == std::string::npos ? std::string::npos : authorityEnd - scheme.size());
    // The last "@" ends the user part: "a@b:80" leaves "b:80", so the checks below see the real
    // host and not the text before it.
    if (const auto at = authority.rfind ('@'); at != std::string::npos)
        authority = authority.substr (at + 1);
    std::string host = authority, port;
    if (! authority.empty() && authority[0] == '[')
    {
        // At least two characters must stand between the brackets: "[::]" has its "]" at index 3
        // and goes on, "[:]" has it at 2 and is refused.
        const auto close = authority.find (']');
        if (close == std::string::npos || close < 3)
            return false;
        const auto inside = authority.substr (1, close - 1);
        if (inside.find_first_not_of ("0123456789abcdefABCDEF:.") != std::string::npos)
            return false;
        host = "x"; // a literal address: stands for a host
        const auto rest = authority.substr (close + 1);
        if (! rest.empty() && (rest[0] != ':' || rest.size() < 2))
            return false;
        port = rest.empty() ? std::string() : rest.substr (1);
    }
    else if (const auto colon = authority.find (':'); colon != std::string::npos)
    {
        // The split is at the first colon, so "a:b:80" gives the port "b:80", which the digit
        // check at the end refuses.
        host = authority.substr (0, colon);
        port = authority.substr (colon + 1);
        if (port.empty())
            return false;
    }
    if (host.empty() || host.front() == '.' || host.front() == '-'
        || ! std::all_of (host.begin(), host.end(), isHostCharacter))
        return false;
    return port.size() <= 5 && port.find_first_not_of ("0123456789") == std::string::npos;
}

pid_t BrowserLauncher::spawnOnPath (const std::vector<std::string>& argv)
{
    if (argv.empty())
        return -1;
    // The pointers borrow the strings in argv, which outlive the call. The list has to end in a
    // null pointer.
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back (const_cast<char*> (arg.c_str()));
    args.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);
    // The host's pipes and files stay the host's.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    // A new program inherits the signal mask and any ignored signals, so the opener would
    // otherwise start with the host's. Both settings take effect only through the matching flags
    // set below.
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // Failure comes back as the returned error number, not through errno.
    const int error = posix_spawnp (&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return error == 0 ? pid : -1;
}

bool BrowserLauncher::open (const juce::String& url)
{
    if (! isSafeUrl (url) || ! spawn)
        return false;
    const auto pid = spawn ({ openerProgram, url.toStdString() });
    if (pid <= 0)
        return false;
    unreaped().push_back (pid);
    startTimer (reapIntervalMs);
    return true;
}

void BrowserLauncher::timerCallback()
{
    reapExited();
    if (unreaped().empty())
        stopTimer();
}

} // namespace tamberlo
