#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ForeignWindowErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>
#include <set>

namespace tamberlo::webview
{

namespace
{
    // The handler may run inside any Xlib call on any thread that uses any display.
    std::mutex watchedLock;
    std::multiset<unsigned long> watched;
    ::Display* guardedDisplay = nullptr;
    std::atomic<std::uint64_t> ignored{ 0 };
    XErrorHandler previousHandler = nullptr;
    bool installed = false;

    int filterError (::Display* display, XErrorEvent* event)
    {
        {
            const std::lock_guard<std::mutex> guard (watchedLock);
            if ((guardedDisplay != nullptr && display == guardedDisplay) || watched.count (event->resourceid) > 0)
            {
                ignored.fetch_add (1, std::memory_order_relaxed);
                return 0;
            }
        }
        return previousHandler != nullptr ? previousHandler (display, event) : 0;
    }

    ::Display* frameworkDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }

    void flush()
    {
        if (auto* display = frameworkDisplay())
            juce::X11Symbols::getInstance()->xSync (display, False);
    }

    void install()
    {
        if (installed)
            return;
        previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (&filterError);
        installed = true;
    }

    /// Removes the handler once nothing needs it. Put the old handler back only if nobody
    /// replaced ours meanwhile; otherwise ours stays (it forwards to the old one) rather than
    /// cutting out whoever installed after us.
    void uninstallIfUnused()
    {
        {
            const std::lock_guard<std::mutex> guard (watchedLock);
            if (! installed || ! watched.empty() || guardedDisplay != nullptr)
                return;
        }
        const auto current = juce::X11Symbols::getInstance()->xSetErrorHandler (previousHandler);
        if (current != &filterError)
            juce::X11Symbols::getInstance()->xSetErrorHandler (current);
        else
            installed = false;
    }

    /// Ends the display's guard when the framework shuts down (before its display closes: the
    /// framework's windowing singleton was created before this and is deleted after it).
    class DisplayGuardEnd : public juce::DeletedAtShutdown
    {
    public:
        ~DisplayGuardEnd() override
        {
            flush(); // errors of requests still in flight arrive while guarded
            {
                const std::lock_guard<std::mutex> guard (watchedLock);
                guardedDisplay = nullptr;
            }
            uninstallIfUnused();
        }
    };
} // namespace

void ForeignWindowErrors::guardOwnDisplay()
{
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> guard (watchedLock);
        if (guardedDisplay == display)
            return;
        guardedDisplay = display;
    }
    install();
    new DisplayGuardEnd(); // owned by the framework's shutdown list
}

void ForeignWindowErrors::watch (unsigned long windowId)
{
    {
        const std::lock_guard<std::mutex> guard (watchedLock);
        watched.insert (windowId);
    }
    install();
}

void ForeignWindowErrors::unwatch (unsigned long windowId)
{
    flush();
    {
        const std::lock_guard<std::mutex> guard (watchedLock);
        if (const auto found = watched.find (windowId); found != watched.end())
            watched.erase (found);
    }
    uninstallIfUnused();
}

std::uint64_t ForeignWindowErrors::ignoredErrorCount() noexcept { return ignored.load (std::memory_order_relaxed); }

} // namespace tamberlo::webview
