#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tamberlo::test
{

/// A window manager on the test's X display, as on any desktop a host runs on: the framework's
/// LV2 host puts the plugin's window on the desktop, which a bare X server without one refuses.
/// When the display has none (no EWMH check window on its root), start() runs Debian's
/// matchbox-window-manager and waits until it manages the screen; stop() ends it and clears its
/// mark from the display.
class WindowManager
{
public:
    ~WindowManager() { stop(); }

    /// True when a window manager runs on $DISPLAY (one already there, or one started here).
    bool start();
    void stop();

    /// Why start() failed; empty after a success.
    const juce::String& problem() const noexcept { return whyNot; }

private:
    std::unique_ptr<juce::ChildProcess> process;
    juce::String whyNot;
};

} // namespace tamberlo::test
