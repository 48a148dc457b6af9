#include "HelperProcess.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tamberlo::webview
{

namespace
{
    /// The descriptor number the helper finds its socket end on.
    constexpr int helperSocketFd = 3;

    juce::File moduleFile()
    {
        Dl_info info{};
        if (dladdr (reinterpret_cast<void*> (&moduleFile), &info) == 0 || info.dli_fname == nullptr)
            return {};
        char resolved[PATH_MAX];
        if (realpath (info.dli_fname, resolved) == nullptr)
            return {};
        return juce::File (juce::String::fromUTF8 (resolved));
    }

    /// The child's descriptors: its socket end on `helperSocketFd` and nothing else above
    /// standard error. A host's descriptors opened without close-on-exec (the write end of a
    /// pipe, files open for writing) would otherwise stay open in the helper for as long as the
    /// editor is open, and the host's pipes would never see their end.
    bool addChildDescriptorActions (posix_spawn_file_actions_t& actions, int childEnd)
    {
        // dup2 onto the fixed descriptor clears close-on-exec for that copy only (and for the
        // descriptor itself when it already is the fixed one).
        if (posix_spawn_file_actions_adddup2 (&actions, childEnd, helperSocketFd) != 0)
            return false;
        // A host that closed its standard streams can have been given the socket on one of
        // them: the child gets /dev/null there instead of a second socket end.
        if (childEnd <= STDERR_FILENO
            && posix_spawn_file_actions_addopen (&actions, childEnd, "/dev/null", O_RDWR, 0) != 0)
            return false;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // close_range in the child, with the C library's own fallback where the kernel lacks it.
        return posix_spawn_file_actions_addclosefrom_np (&actions, helperSocketFd + 1) == 0;
#else
        // Without closefrom: every descriptor open now, listed from /proc (a descriptor another
        // thread opens meanwhile without close-on-exec can still slip through).
        DIR* folder = opendir ("/proc/self/fd");
        if (folder == nullptr)
            return false;
        const int own = dirfd (folder);
        bool ok = true;
        while (const auto* entry = readdir (folder))
        {
            char* end = nullptr;
            const long fd = std::strtol (entry->d_name, &end, 10);
            if (end == entry->d_name || *end != 0 || fd <= helperSocketFd || fd == own)
                continue;
            ok = ok && posix_spawn_file_actions_addclose (&actions, (int) fd) == 0;
        }
        closedir (folder);
        return ok;
#endif
    }

    bool hasExited (pid_t pid)
    {
        int status = 0;
        const auto result = waitpid (pid, &status, WNOHANG);
        // ECHILD: a host that ignores SIGCHLD has had the child reaped already.
        return result == pid || (result < 0 && errno == ECHILD);
    }
} // namespace

juce::File HelperProcess::findExecutable()
{
    const auto overridePath = juce::SystemStats::getEnvironmentVariable (helperOverrideVariable, {});
    if (overridePath.isNotEmpty())
        return juce::File (overridePath);

    for (const auto& module : { moduleFile(), juce::File::getSpecialLocation (juce::File::currentExecutableFile) })
    {
        const auto candidate = module.getSiblingFile (executableName);
        if (module != juce::File() && candidate.existsAsFile())
            return candidate;
    }
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (executableName);
}

juce::File HelperProcess::dataDirectory()
{
    const auto overridePath = juce::SystemStats::getEnvironmentVariable (dataDirOverrideVariable, {});
    if (overridePath.isNotEmpty())
        return juce::File (overridePath);

    const auto xdgDataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base =
        juce::File::isAbsolutePath (xdgDataHome)
            ? juce::File (xdgDataHome)
            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Tamberlo").getChildFile ("webview");
}

HelperProcess::HelperProcess (const juce::File& executable, const juce::File& dataDir)
{
    if (! executable.existsAsFile())
    {
        error = "web view helper not found at " + executable.getFullPathName();
        return;
    }
    dataDir.createDirectory();

    int fds[2];
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    {
        error = "socketpair failed: " + juce::String (std::strerror (errno));
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (! addChildDescriptorActions (actions, fds[1]))
    {
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[0]);
        ::close (fds[1]);
        error = "could not prepare the web view helper's descriptors";
        return;
    }

    const auto path = executable.getFullPathName().toStdString();
    const auto dataPath = dataDir.getFullPathName().toStdString();
    const auto parentPid = std::to_string (getpid());
    const auto fdText = std::to_string (helperSocketFd);
    std::vector<char*> argv{ const_cast<char*> (path.c_str()),      const_cast<char*> ("--fd"),
                             const_cast<char*> (fdText.c_str()),    const_cast<char*> ("--data-dir"),
                             const_cast<char*> (dataPath.c_str()),  const_cast<char*> ("--parent-pid"),
                             const_cast<char*> (parentPid.c_str()), nullptr };

    // The helper starts with no blocked signals and default dispositions whatever the host's
    // threads have set, so that SIGTERM on the parent's death reaches it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t noSignals, defaultSignals;
    sigemptyset (&noSignals);
    sigemptyset (&defaultSignals);
    for (const int signal : { SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD })
        sigaddset (&defaultSignals, signal);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &defaultSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const auto result = posix_spawn (&child, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    if (result != 0)
    {
        ::close (fds[0]);
        error = "could not start the web view helper: " + juce::String (std::strerror (result));
        return;
    }
    pid = child;
    socketFd = fds[0];
}

HelperProcess::~HelperProcess()
{
    if (socketFd >= 0)
        ::close (socketFd);
    if (pid <= 0 || reaped)
        return;

    // The helper leaves by itself once its socket closes; allow it half a second.
    for (int i = 0; i < 50 && ! hasExited (pid); ++i)
    {
        if (i == 49)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            return;
        }
        juce::Thread::sleep (10);
    }
}

int HelperProcess::takeSocket() noexcept
{
    const auto fd = socketFd;
    socketFd = -1;
    return fd;
}

bool HelperProcess::reap() noexcept
{
    if (pid <= 0 || reaped)
        return true;
    reaped = hasExited (pid);
    return reaped;
}

void HelperProcess::kill() noexcept
{
    // Not reaped means the process id is still this child's, so the signal cannot reach another
    // process.
    if (! reap())
        ::kill (pid, SIGKILL);
}

} // namespace tamberlo::webview
