#include "WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tamberlo::test
{

namespace
{
    /// Whether the root window names a check window, which an EWMH window manager sets once it runs.
    bool managed (Display* display)
    {
        const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                               &type, &format, &items, &after, &data)
                               == Success
                           && type == XA_WINDOW && items == 1;
        if (data != nullptr)
            XFree (data);
        return found;
    }
} // namespace

bool WindowManager::start()
{
    whyNot.clear();
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        whyNot = "no X display (run the host tests under xvfb-run)";
        return false;
    }

    bool running = managed (display);
    if (! running)
    {
        // Without title bars: the screen holds nothing but the plugin's windows.
        process = std::make_unique<juce::ChildProcess>();
        if (! process->start (juce::StringArray{ "matchbox-window-manager", "-use_titlebar", "no" }, 0))
        {
            process.reset();
            whyNot = "matchbox-window-manager did not start (Debian package matchbox-window-manager)";
        }
        else
        {
            for (int waited = 0; waited < 5000 && ! running && process->isRunning(); waited += 20)
            {
                juce::Thread::sleep (20);
                running = managed (display);
            }
            if (! running)
                whyNot = "matchbox-window-manager did not take over the screen within 5 s";
        }
    }
    XCloseDisplay (display);
    return running;
}

void WindowManager::stop()
{
    if (process == nullptr)
        return;
    process->kill();
    process->waitForProcessToFinish (2000);
    process.reset();

    // A killed manager leaves its check on the root window; the next test program on this display
    // must not take it for a running one.
    if (auto* display = XOpenDisplay (nullptr))
    {
        const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check != None)
            XDeleteProperty (display, DefaultRootWindow (display), check);
        XCloseDisplay (display);
    }
}

} // namespace tamberlo::test
