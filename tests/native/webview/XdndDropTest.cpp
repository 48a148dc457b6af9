// Drops from other programs: the protocol's pure parts, and a drag source on its own X
// connection dropping a file onto a framework window that sits inside a foreign "host" window,
// directly and through the host's XdndProxy, after the host moved without the framework knowing.

#include "WebViewTestSupport.h"
#include "webview/ForeignWindowErrors.h"
#include "webview/XdndDrops.h"
#include "webview/XdndProtocol.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <mutex>

using namespace tamberlo::webview;
using tamberlo::test::onMessageThread;

TEST (XdndProtocol, UriListsGiveLocalAbsolutePathsOnly)
{
    const struct
    {
        std::string list;
        juce::StringArray files;
    } cases[] = {
        { "file:///tmp/a.wav\r\n", { "/tmp/a.wav" } },
        { "file://localhost/tmp/a.wav", { "/tmp/a.wav" } },
        { "FILE:///tmp/a.wav\nfile:///tmp/b.wav\n", { "/tmp/a.wav", "/tmp/b.wav" } },
        { "# a comment\r\nfile:///tmp/dropped%20loop%20105bpm.wav\r\n", { "/tmp/dropped loop 105bpm.wav" } },
        { "file:///tmp/caf%C3%A9.wav", { juce::String::fromUTF8 ("/tmp/caf\xc3\xa9.wav") } },
        { "file://otherhost/tmp/a.wav", {} },
        { "http://example.invalid/a.wav", {} },
        { "file:///tmp/a%00b.wav", {} }, // a NUL would cut the path short
        { "file:///tmp/a%zzb.wav", {} }, // not an escape
        { "file:///tmp/a%2", {} },       // an escape cut short
        { "file:///tmp/%FF.wav", {} },   // not UTF-8
        { "file://relative", {} },
        { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (xdnd::filesFromUriList (c.list), c.files) << c.list;

    std::string many;
    for (int i = 0; i < xdnd::maxFiles + 10; ++i)
        many += "file:///tmp/" + std::to_string (i) + ".wav\r\n";
    EXPECT_EQ (xdnd::filesFromUriList (many).size(), xdnd::maxFiles);
}

TEST (XdndProtocol, PositionsAreTakenAgainstTheWindowsPlaceNow)
{
    const struct
    {
        juce::Point<int> onRoot, windowOnRoot;
        double scale;
        juce::Point<int> local;
    } cases[] = {
        { { 350, 260 }, { 300, 200 }, 1.0, { 50, 60 } },
        { { 350, 260 }, { 300, 200 }, 2.0, { 25, 30 } },
        { { 290, 190 }, { 300, 200 }, 1.0, { -10, -10 } }, // outside: the peer finds no target there
        { { 10, 10 }, { 0, 0 }, 0.0, { 10, 10 } },         // no scale known: one pixel a unit
    };
    for (const auto& c : cases)
        EXPECT_EQ (xdnd::localPosition (c.onRoot, c.windowOnRoot, c.scale), c.local);

    const xdnd::Words position{ 7, 0, (1234L << 16) | 987L, 0, 0 };
    EXPECT_EQ (xdnd::positionOnRoot (position), juce::Point<int> (1234, 987));

    const xdnd::Words enter{ 7, (5L << 24) | 1L, 0, 0, 0 };
    EXPECT_EQ (xdnd::enterVersion (enter), 5);
    EXPECT_TRUE (xdnd::enterHasTypeList (enter));

    const auto accepted = xdnd::statusWords (42, true, 99);
    EXPECT_EQ (accepted[0], 42);
    EXPECT_EQ (accepted[1], 3);
    EXPECT_EQ (accepted[4], 99);
    const auto refused = xdnd::statusWords (42, false, 99);
    EXPECT_EQ (refused[1], 2);
    EXPECT_EQ (refused[4], 0);
    const auto finished = xdnd::finishedWords (42, true, 99);
    EXPECT_EQ (finished[0], 42);
    EXPECT_EQ (finished[1], 1);
    EXPECT_EQ (finished[2], 99);
}

namespace
{
/// A drop target that records what reached it.
class DropRecorder : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray&, int x, int y) override { record ("enter", {}, x, y); }
    void fileDragMove (const juce::StringArray&, int x, int y) override { record ("move", {}, x, y); }
    void fileDragExit (const juce::StringArray&) override { record ("exit", {}, 0, 0); }
    void filesDropped (const juce::StringArray& files, int x, int y) override { record ("drop", files, x, y); }

    struct Step
    {
        juce::String what;
        juce::StringArray files;
        juce::Point<int> at;
    };

    std::vector<Step> steps() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return recorded;
    }

private:
    void record (const char* what, const juce::StringArray& files, int x, int y)
    {
        const std::lock_guard<std::mutex> guard (lock);
        recorded.push_back ({ what, files, { x, y } });
    }

    mutable std::mutex lock;
    std::vector<Step> recorded;
};

/// A drag source and a host window on a connection of their own (test thread).
class Source
{
public:
    Source()
    {
        display = XOpenDisplay (nullptr);
        root = DefaultRootWindow (display);
        const auto atom = [&] (const char* name) { return XInternAtom (display, name, False); };
        enter = atom ("XdndEnter");
        position = atom ("XdndPosition");
        drop = atom ("XdndDrop");
        status = atom ("XdndStatus");
        finished = atom ("XdndFinished");
        selection = atom ("XdndSelection");
        uriList = atom ("text/uri-list");
        actionCopy = atom ("XdndActionCopy");
        proxy = atom ("XdndProxy");
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        host = XCreateWindow (display, root, 100, 100, 400, 300, 0, CopyFromParent, InputOutput, nullptr,
                              CWOverrideRedirect, &attributes);
        XMapWindow (display, host);
        window = XCreateSimpleWindow (display, root, 0, 0, 10, 10, 0, 0, 0);
        XSetSelectionOwner (display, selection, window, CurrentTime);
        XSync (display, False);
    }

    ~Source()
    {
        XDestroyWindow (display, window);
        XDestroyWindow (display, host);
        XCloseDisplay (display);
    }

    void send (Window to, Window named, Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = named;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent (display, to, False, NoEventMask, &event);
        XFlush (display);
    }

    /// Waits for a client message of `type` to the source, answering the target's request for
    /// the file list meanwhile with `uriListText`; false after 5 s.
    bool waitFor (Atom type, XClientMessageEvent& found)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (std::chrono::steady_clock::now() < end)
        {
            if (XPending (display) == 0)
            {
                pollfd fd{ ConnectionNumber (display), POLLIN, 0 };
                poll (&fd, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == SelectionRequest)
                answer (event.xselectionrequest);
            else if (event.type == ClientMessage && event.xclient.message_type == type)
            {
                found = event.xclient;
                return true;
            }
        }
        return false;
    }

    /// Answers the requests already waiting, without blocking.
    void pump()
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == SelectionRequest)
                answer (event.xselectionrequest);
        }
    }

    void answer (const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == uriList && request.property != None)
        {
            XChangeProperty (display, request.requestor, request.property, uriList, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (uriListText.data()),
                             static_cast<int> (uriListText.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
        XFlush (display);
    }

    Display* display = nullptr;
    Window root = 0, host = 0, window = 0;
    Atom enter = 0, position = 0, drop = 0, status = 0, finished = 0, selection = 0, uriList = 0, actionCopy = 0,
         proxy = 0;
    std::string uriListText;
};

/// A recorder filling a framework window made inside `host`, as a plugin's editor sits in its
/// host's window. Test thread; destroy it on the message thread.
std::unique_ptr<DropRecorder> openRecorderIn (Window host)
{
    return onMessageThread (
        [&]
        {
            auto component = std::make_unique<DropRecorder>();
            component->setBounds (0, 0, 400, 300);
            component->setVisible (true);
            component->addToDesktop (0, reinterpret_cast<void*> (host));
            return component;
        });
}

/// The recorder's window, attached to XdndDrops.
Window attachedWindowOf (DropRecorder& recorder)
{
    return onMessageThread (
        [&]
        {
            const auto window = (Window) recorder.getPeer()->getNativeHandle();
            XdndDrops::attach (window);
            return window;
        });
}

template <typename Predicate>
bool eventually (Predicate predicate)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (std::chrono::steady_clock::now() < end)
    {
        if (predicate())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return false;
}
} // namespace

// A framework window embedded in a host's window gets the file, at the pointer, when the source
// talks to it through the host's XdndProxy (naming the host's window) and when it names the
// framework window itself; both after the host moved, which the framework never hears of.
TEST (XdndDrops, AFileDroppedThroughAProxyOrDirectlyArrivesWhereThePointerIsAfterAMove)
{
    const auto folder = juce::File::createTempFile ("drops");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("dropped loop.wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF"));

    for (const bool throughProxy : { true, false })
    {
        SCOPED_TRACE (throughProxy ? "through the host's proxy" : "named directly");
        Source source;
        source.uriListText = "file://" + file.getFullPathName().replace (" ", "%20").toStdString() + "\r\n";

        auto recorder = openRecorderIn (source.host);
        const auto target = attachedWindowOf (*recorder);
        XSync (source.display, False);
        if (throughProxy)
            XChangeProperty (source.display, source.host, source.proxy, XA_WINDOW, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&target), 1);

        // The host moves; its child (the framework's window) gets no event about it.
        XMoveWindow (source.display, source.host, 300, 200);
        XSync (source.display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        const Window named = throughProxy ? source.host : target;
        const long types[3] = { static_cast<long> (source.uriList), 0, 0 };
        source.send (target, named, source.enter, 5L << 24, types[0], types[1], types[2]);
        source.send (target, named, source.position, 0, (350L << 16) | 260L, CurrentTime,
                     static_cast<long> (source.actionCopy));
        XClientMessageEvent status{};
        ASSERT_TRUE (source.waitFor (source.status, status));
        EXPECT_EQ (static_cast<Window> (status.data.l[0]), named); // what a source compares with
        EXPECT_EQ (status.data.l[1] & 1, 1);
        EXPECT_EQ (static_cast<Atom> (status.data.l[4]), source.actionCopy);

        // Once the list has come, the window hears of the drag (the page's drop overlay).
        ASSERT_TRUE (eventually (
            [&]
            {
                source.pump();
                return ! recorder->steps().empty();
            }));
        source.send (target, named, source.drop, 0, CurrentTime, 0, 0);
        XClientMessageEvent done{};
        ASSERT_TRUE (source.waitFor (source.finished, done));
        EXPECT_EQ (static_cast<Window> (done.data.l[0]), named);
        EXPECT_EQ (done.data.l[1], 1);

        ASSERT_TRUE (
            eventually ([&] { return recorder->steps().size() >= 2 && recorder->steps().back().what == "drop"; }));
        const auto steps = recorder->steps();
        EXPECT_EQ (steps.front().what, "enter");
        EXPECT_EQ (steps.front().at, juce::Point<int> (50, 60));
        EXPECT_EQ (steps.back().files, juce::StringArray (file.getFullPathName()));
        EXPECT_EQ (steps.back().at, juce::Point<int> (50, 60));

        onMessageThread (
            [&]
            {
                XdndDrops::detach (target);
                recorder.reset();
            });
    }
    folder.deleteRecursively();
}

// A drag whose source window vanished before the target answered: the target's requests about it
// fail on the framework's connection, and those errors are absorbed there (a host's handler would
// end the process), while the window hears nothing of the drag.
TEST (XdndDrops, ASourceThatVanishesMidDragIsForgottenWithoutAnXErrorEscaping)
{
    Source source;
    auto recorder = openRecorderIn (source.host);
    const auto target = attachedWindowOf (*recorder);

    onMessageThread ([] { ForeignWindowErrors::guardOwnDisplay(); });

    // The source's window is gone before the target answers its position.
    auto* other = XOpenDisplay (nullptr);
    const auto gone = XCreateSimpleWindow (other, DefaultRootWindow (other), 0, 0, 10, 10, 0, 0, 0);
    XSync (other, False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = source.enter;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (gone);
    event.xclient.data.l[1] = 5L << 24 | 1L; // types in XdndTypeList, which the target must read
    XSendEvent (other, target, False, NoEventMask, &event);
    event.xclient.message_type = source.position;
    event.xclient.data.l[1] = 0;
    event.xclient.data.l[2] = (350L << 16) | 260L;
    XSendEvent (other, target, False, NoEventMask, &event);
    XDestroyWindow (other, gone);
    XCloseDisplay (other);

    const auto before = ForeignWindowErrors::ignoredErrorCount();
    EXPECT_TRUE (eventually ([&] { return ForeignWindowErrors::ignoredErrorCount() > before; }));
    EXPECT_TRUE (recorder->steps().empty());

    onMessageThread (
        [&]
        {
            XdndDrops::detach (target);
            recorder.reset();
        });
}
