/*
 * Drives another window through Xlib as a user would: it finds a window by its exact size, clicks
 * with synthetic pointer input, and plays the source side of an XDND file drag. Lookups walk the
 * whole window tree from the root on each call, so no window handle is kept between calls. All
 * methods share the one display connection opened by the constructor, and each gives up early when
 * that connection is null. A drop is a conversation: messages go out, the caller's pump lets the
 * target react, and the replies are read back here until the target reports the end or time runs
 * out.
 */
#include "PageDriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tamberlo::test
{

namespace
{
    // Looks only for the presence of the XdndAware property; the protocol version stored in it is
    // not read. A window without properties gives a null list and a count of 0, so the loop is
    // skipped and the answer is false.
    bool takesDrops (Display* display, Window window)
    {
        const Atom aware = XInternAtom (display, "XdndAware", False);
        int count = 0;
        Atom* properties = XListProperties (display, window, &count);
        bool found = false;
        for (int i = 0; i < count; ++i)
            found = found || properties[i] == aware;
        if (properties != nullptr)
            XFree (properties);
        return found;
    }

    /// Depth-first over the tree below `window`: the deepest viewable match wins.
    void search (Display* display,
                 Window window,
                 int depth,
                 int width,
                 int height,
                 bool takingDrops,
                 Window& best,
                 int& bestDepth)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (display, window, &attributes) == 0)
            return;
        // The strict comparison keeps the first window found when several matches lie at the same
        // depth. With matches at depths 2, 4 and 4, the first one at depth 4 stays.
        if (attributes.map_state == IsViewable && attributes.width == width && attributes.height == height
            && depth > bestDepth && (! takingDrops || takesDrops (display, window)))
        {
            best = window;
            bestDepth = depth;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return;
        // Children are searched even when this window does not match, since a parent of another
        // size can hold the wanted one.
        for (unsigned int i = 0; i < count; ++i)
            search (display, children[i], depth + 1, width, height, takingDrops, best, bestDepth);
        if (children != nullptr)
            XFree (children);
    }

    // Returns 0 when nothing matches. The depth starts at -1 so that even the root, at depth 0,
    // could win.
    Window findDeepest (Display* display, int width, int height, bool takingDrops)
    {
        Window best = 0;
        int bestDepth = -1;
        search (display, DefaultRootWindow (display), 0, width, height, takingDrops, best, bestDepth);
        return best;
    }

    ScreenArea areaOf (Display* display, Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent, so the window's own origin is
        // translated to root coordinates instead.
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    void sendClientMessage (Display* display, Window target, Atom type, const long (&data)[5])
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = type;
        // Format 32 means five longs on the Xlib side, even where a long has 64 bits.
        event.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            event.xclient.data.l[i] = data[i];
        // With an empty event mask the server delivers the event to the client that created the
        // target window.
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
    }
} // namespace

PageDriver::PageDriver() : display (XOpenDisplay (nullptr)) {}

PageDriver::~PageDriver()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

std::optional<ScreenArea> PageDriver::findWindow (int width, int height, bool takingDrops) const
{
    if (display == nullptr)
        return std::nullopt;
    const auto window = findDeepest (display, width, height, takingDrops);
    if (window == 0)
        return std::nullopt;
    return areaOf (display, window);
}

void PageDriver::click (int x, int y) const
{
    if (display == nullptr)
        return;
    // Screen -1 means the one the pointer is already on. The last argument is a delay in
    // milliseconds, and CurrentTime is 0, so the move happens at once.
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XFlush (display);
    juce::Thread::sleep (60); // the view sees the pointer arrive before the press, as from a hand
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    // The release is held back 80 ms by the server, so the button stays down for that long.
    XTestFakeButtonEvent (display, 1, False, 80);
    XFlush (display);
}

bool PageDriver::dropFile (const juce::File& file,
                           int width,
                           int height,
                           int x,
                           int y,
                           const std::function<void()>& pump,
                           double timeoutMs) const
{
    if (display == nullptr)
        return false;
    const Window target = findDeepest (display, width, height, true);
    if (target == 0)
        return false;
    const auto area = areaOf (display, target);

    const Atom selection = XInternAtom (display, "XdndSelection", False);
    const Atom uriList = XInternAtom (display, "text/uri-list", False);
    const Atom enter = XInternAtom (display, "XdndEnter", False);
    const Atom position = XInternAtom (display, "XdndPosition", False);
    const Atom drop = XInternAtom (display, "XdndDrop", False);
    const Atom finished = XInternAtom (display, "XdndFinished", False);
    const Atom copy = XInternAtom (display, "XdndActionCopy", False);

    // The source: a window of this process that owns the drag's selection and offers the file.
    const Window source = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
    // Ownership must be taken before the target hears of the drag, because its request for the
    // file list is routed to the selection's owner.
    XSetSelectionOwner (display, selection, source, CurrentTime);
    // The text/uri-list format ends each entry with CR LF.
    const auto uri = juce::URL (file).toString (false) + "\r\n";

    // XDND packs root coordinates into one long, x in the high 16 bits and y in the low. A window
    // at 100, 50 with a drop at 500, 400 gives 600 and 450, packed as 39322050.
    const long where = ((long) (area.x + x) << 16) | (long) (area.y + y);
    // The enter message carries the protocol version in its top byte. The low bit stays clear,
    // which says that the offered types are all in the message itself.
    const long version5 = 5L << 24;
    sendClientMessage (display, target, enter, { (long) source, version5, (long) uriList, 0, 0 });
    sendClientMessage (display, target, position, { (long) source, 0, where, CurrentTime, (long) copy });

    const auto until = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    bool dropped = false, done = false;
    int served = 0;
    while (! done && juce::Time::getMillisecondCounterHiRes() < until)
    {
        // The target may run on this very thread, so without this call it would never handle the
        // messages sent to it.
        pump();
        // XNextEvent blocks on an empty queue, hence the check first. Events matching neither
        // branch are read and dropped.
        while (XPending (display) > 0)
        {
            XEvent event{};
            XNextEvent (display, &event);
            if (event.type == SelectionRequest)
            {
                // The target asks for the file list: written on its window, then it is told.
                const auto& request = event.xselectionrequest;
                XEvent answer{};
                answer.xselection.type = SelectionNotify;
                answer.xselection.display = display;
                answer.xselection.requestor = request.requestor;
                answer.xselection.selection = request.selection;
                answer.xselection.target = request.target;
                answer.xselection.time = request.time;
                // None tells the requestor that the conversion was refused; it is replaced only
                // once the list has been written.
                answer.xselection.property = None;
                if (request.target == uriList && request.property != None)
                {
                    XChangeProperty (display, request.requestor, request.property, uriList, 8, PropModeReplace,
                                     reinterpret_cast<const unsigned char*> (uri.toRawUTF8()),
                                     (int) uri.getNumBytesAsUTF8());
                    answer.xselection.property = request.property;
                    ++served;
                }
                XSendEvent (display, request.requestor, False, NoEventMask, &answer);
                XFlush (display);
            }
            else if (event.type == ClientMessage && event.xclient.message_type == finished)
            {
                done = true;
            }
        }
        // Dropped once the target has the list: a second position first, as a moving pointer sends.
        if (! dropped && served > 0)
        {
            // Adding 1 to the packed value moves the pointer down one pixel.
            sendClientMessage (display, target, position, { (long) source, 0, where + 1, CurrentTime, (long) copy });
            pump();
            sendClientMessage (display, target, drop, { (long) source, 0, CurrentTime, 0, 0 });
            dropped = true;
        }
        juce::Thread::sleep (5);
    }
    // Reached after a timeout as well; destroying the window also gives up its selection.
    XDestroyWindow (display, source);
    XFlush (display);
    return done;
}

} // namespace tamberlo::test
