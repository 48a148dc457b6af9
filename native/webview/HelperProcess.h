#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace tamberlo::webview
{

/// One running web-view helper (`tamberlo-webview`) and the parent's end of its socket pair.
///
/// The helper gets the other end as file descriptor 3 and no other descriptor above standard
/// error (whatever the host left open without close-on-exec), watches it and its parent (it exits on end
/// of stream and, through PR_SET_PDEATHSIG, when the parent dies). Message thread.
class HelperProcess
{
public:
    /// Name of the helper executable, looked for beside the loaded module.
    static constexpr const char* executableName = "tamberlo-webview";
    /// Environment variable naming the helper executable (tests, development builds).
    static constexpr const char* helperOverrideVariable = "TAMBERLO_WEBVIEW_HELPER";
    /// Environment variable naming the folder for the web view's local storage and caches.
    static constexpr const char* dataDirOverrideVariable = "TAMBERLO_WEBVIEW_DATA_DIR";

    /// The helper beside this module: the environment override when set, else beside the shared
    /// object this code was loaded from (a plugin), else beside the running executable (the
    /// standalone app). A non-existent file when none is found.
    static juce::File findExecutable();

    /// The per-user folder for local storage: the environment override when set, else
    /// $XDG_DATA_HOME/Tamberlo/webview (~/.local/share/Tamberlo/webview).
    static juce::File dataDirectory();

    /// Starts the helper. On success `isRunning()` is true and `takeSocket()` hands over the
    /// parent's socket end; on failure the reason is in `getError()`.
    HelperProcess (const juce::File& executable, const juce::File& dataDir);

    /// Closes the socket if still owned; unless the helper has been reaped already, gives it a
    /// moment to leave on its own, then kills it, and reaps it.
    ~HelperProcess();

    /// True once the helper has started (it may have exited since).
    bool isRunning() const noexcept { return pid > 0; }
    const juce::String& getError() const noexcept { return error; }
    pid_t getPid() const noexcept { return pid; }

    /// Hands over the parent's socket end (-1 once taken or when not started).
    int takeSocket() noexcept;

    /// Collects the helper's exit without waiting. True once it has been reaped (or never
    /// started); after that its process id may belong to another process.
    bool reap() noexcept;

    /// Kills the helper (SIGKILL) unless it has been reaped already, without waiting for it:
    /// `reap()` collects it later, or the destructor does.
    void kill() noexcept;

private:
    pid_t pid = -1;
    bool reaped = false;
    int socketFd = -1;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (HelperProcess)
};

} // namespace tamberlo::webview
