#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

struct _XDisplay; // Xlib's display, as Xlib.h declares it

namespace tamberlo::test
{

/// A window's place on the screen, in root-window pixels.
struct ScreenArea
{
    int x = 0, y = 0, width = 0, height = 0;
};

/// Input to the plugin's windows on the test's X display, as a producer's would arrive: pointer
/// clicks through the XTEST extension, and files dropped through the XDND protocol from a source
/// window of this process (the plugin's window is told of the drag and asks this process for the
/// file list, as it would ask a file manager). Every wait is bounded.
class PageDriver
{
public:
    PageDriver();
    ~PageDriver();

    bool isOpen() const noexcept { return display != nullptr; }

    /// The deepest window of exactly this size (the web view's window, the plugin's editor
    /// window), optionally only among windows that take drops; its place on the screen.
    std::optional<ScreenArea> findWindow (int width, int height, bool takingDrops = false) const;

    /// A left click at a point on the screen.
    void click (int x, int y) const;

    /// Drops `file` on the drop-taking window of `width` × `height` at `x`, `y` inside it; true
    /// once the window said it finished the drop. `pump` runs between the steps so that the
    /// plugin's own event handling (on this thread) goes on; at most `timeoutMs` in all.
    bool dropFile (const juce::File& file,
                   int width,
                   int height,
                   int x,
                   int y,
                   const std::function<void()>& pump,
                   double timeoutMs = 10000.0) const;

private:
    ::_XDisplay* display = nullptr;
};

} // namespace tamberlo::test
