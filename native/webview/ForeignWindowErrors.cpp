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
    // The handler may run inside any Xlib call on any thread that uses the display.
    std::mutex watchedLock;
    std::multiset<unsigned long> watched;
    XErrorHandler previousHandler = nullptr;
    bool installed = false;

    int filterError (::Display* display, XErrorEvent* event)
    {
        {
            const std::lock_guard<std::mutex> guard (watchedLock);
            if (watched.count (event->resourceid) > 0)
                return 0;
        }
        return previousHandler != nullptr ? previousHandler (display, event) : 0;
    }

    void flush()
    {
        if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
            juce::X11Symbols::getInstance()->xSync (display, False);
    }
} // namespace

void ForeignWindowErrors::watch (unsigned long windowId)
{
    {
        const std::lock_guard<std::mutex> guard (watchedLock);
        watched.insert (windowId);
    }
    if (! installed)
    {
        previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (&filterError);
        installed = true;
    }
}

void ForeignWindowErrors::unwatch (unsigned long windowId)
{
    flush();
    bool empty = false;
    {
        const std::lock_guard<std::mutex> guard (watchedLock);
        if (const auto found = watched.find (windowId); found != watched.end())
            watched.erase (found);
        empty = watched.empty();
    }
    if (installed && empty)
    {
        // Put the old handler back only if nobody replaced ours meanwhile; otherwise ours stays
        // (it forwards to the old one) rather than cutting out whoever installed after us.
        const auto current = juce::X11Symbols::getInstance()->xSetErrorHandler (previousHandler);
        if (current != &filterError)
            juce::X11Symbols::getInstance()->xSetErrorHandler (current);
        else
            installed = false;
    }
}

} // namespace tamberlo::webview
