#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XdndDrops.h"

#include "ForeignWindowErrors.h"
#include "XdndProtocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace tamberlo::webview
{

namespace
{
    // Xlib's hook that turns an event read from the connection into an XEvent (one per event
    // type and display). Returning False keeps the event out of the display's queue. The third
    // argument is the wire event, only passed on here.
    using WireToEvent = Bool (*) (::Display*, XEvent*, void*);
    using SetWireToEvent = WireToEvent (*) (::Display*, int, WireToEvent);
    using PutBackEvent = int (*) (::Display*, XEvent*);

    /// The most taken events waiting for the message thread; a flood beyond it is dropped.
    constexpr std::size_t maxWaiting = 512;
    /// How long a drop waits for the source to hand over its file list.
    constexpr int dropDataTimeoutMs = 3000;
    /// The most types read from a source's XdndTypeList.
    constexpr long maxTypes = 1024;

    struct Atoms
    {
        Atom enter = None, position = None, leave = None, drop = None, status = None, finished = None;
        Atom selection = None, typeList = None, uriList = None, actionCopy = None, proxy = None, data = None;
    };

    /// What the hook reads: guarded by `lock`, and no Xlib call is ever made while holding it
    /// (the hook runs inside Xlib, with the display locked).
    struct Shared
    {
        std::mutex lock;
        ::Display* display = nullptr;
        Atoms atoms;
        std::vector<unsigned long> windows;
        std::deque<XEvent> waiting;
        bool processingPosted = false;
    };

    Shared& shared()
    {
        static Shared instance;
        return instance;
    }

    std::atomic<WireToEvent> previousClientMessage{ nullptr };
    std::atomic<WireToEvent> previousSelectionNotify{ nullptr };
    bool hookedClientMessage = false;
    bool hookedSelectionNotify = false;
    std::atomic<int> acceptedDrops{ 0 };

    template <typename Function>
    Function xlibFunction (const char* name)
    {
        // The framework has loaded Xlib already; this finds that copy.
        static void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    bool contains (const std::vector<unsigned long>& windows, unsigned long window)
    {
        return std::find (windows.begin(), windows.end(), window) != windows.end();
    }

    void processWaiting();

    /// Called by the hooks with the converted event: true when it is ours and now waits for the
    /// message thread.
    bool take (::Display* display, const XEvent& event)
    {
        auto& s = shared();
        bool post = false;
        {
            const std::lock_guard<std::mutex> guard (s.lock);
            if (display != s.display || s.windows.empty())
                return false;
            const auto& a = s.atoms;
            bool ours = false;
            if (event.type == ClientMessage)
            {
                const auto type = event.xclient.message_type;
                ours = event.xclient.format == 32
                       && (type == a.enter || type == a.position || type == a.leave || type == a.drop);
            }
            else if (event.type == SelectionNotify)
            {
                ours = event.xselection.selection == a.selection && contains (s.windows, event.xselection.requestor)
                       && (event.xselection.property == a.data || event.xselection.property == None);
            }
            if (! ours)
                return false;
            if (s.waiting.size() < maxWaiting)
                s.waiting.push_back (event);
            post = ! s.processingPosted;
            s.processingPosted = true;
        }
        if (post)
            juce::MessageManager::callAsync (&processWaiting);
        return true;
    }

    Bool hookClientMessage (::Display* display, XEvent* event, void* wire)
    {
        const auto previous = previousClientMessage.load();
        if (previous == nullptr || ! previous (display, event, wire))
            return False;
        return take (display, *event) ? False : True;
    }

    Bool hookSelectionNotify (::Display* display, XEvent* event, void* wire)
    {
        const auto previous = previousSelectionNotify.load();
        if (previous == nullptr || ! previous (display, event, wire))
            return False;
        return take (display, *event) ? False : True;
    }

    /// The drag in progress (XDND allows one at a time on a display).
    struct Drag
    {
        bool active = false;
        std::uint64_t serial = 0;
        unsigned long source = 0;
        unsigned long named = 0;  // the window the source names (the host's, through a proxy)
        unsigned long window = 0; // the attached window it reached
        bool offersFiles = false;
        bool requested = false; // the file list was asked for
        bool haveData = false;  // the answer came (the list may be empty)
        juce::StringArray files;
        juce::Point<int> position; // the pointer, in the window's logical coordinates
        bool havePosition = false;
        bool toldPeer = false; // the peer has seen the drag: it must hear how it ends
        bool dropPending = false;
    };

    Drag drag;
    std::uint64_t dragSerial = 0;

    ::Display* frameworkDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }

    juce::ComponentPeer* peerFor (unsigned long window)
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                if (reinterpret_cast<unsigned long> (peer->getNativeHandle()) == window)
                    return peer;
        return nullptr;
    }

    Atoms currentAtoms()
    {
        auto& s = shared();
        const std::lock_guard<std::mutex> guard (s.lock);
        return s.atoms;
    }

    bool isAttached (unsigned long window)
    {
        auto& s = shared();
        const std::lock_guard<std::mutex> guard (s.lock);
        return contains (s.windows, window);
    }

    /// The attached window a message naming `named` reached: `named` itself, or the attached
    /// window its XdndProxy property names; 0 when neither.
    unsigned long attachedWindowFor (::Display* display, const Atoms& atoms, unsigned long named)
    {
        if (isAttached (named))
            return named;
        if (drag.active && named == drag.named)
            return drag.window;
        const juce::XWindowSystemUtilities::GetXProperty proxy (display, named, atoms.proxy, 0, 1, false, XA_WINDOW);
        if (! proxy.success || proxy.actualType != XA_WINDOW || proxy.actualFormat != 32 || proxy.numItems != 1)
            return 0;
        unsigned long target = 0;
        std::memcpy (&target, proxy.data, sizeof (target));
        return isAttached (target) ? target : 0;
    }

    void send (::Display* display, Atom type, unsigned long destination, const xdnd::Words& words)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = destination;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        for (std::size_t i = 0; i < words.size(); ++i)
            event.xclient.data.l[i] = words[i];
        auto* x = juce::X11Symbols::getInstance();
        x->xSendEvent (display, destination, False, NoEventMask, &event);
        x->xFlush (display);
    }

    juce::ComponentPeer::DragInfo dragInfo()
    {
        juce::ComponentPeer::DragInfo info;
        info.files = drag.files;
        info.position = drag.position;
        return info;
    }

    /// Tells the peer the drag is over its window (once the files are known); true when a
    /// component there wants them.
    bool tellPeerMove()
    {
        auto* peer = peerFor (drag.window);
        if (peer == nullptr || drag.files.isEmpty() || ! drag.havePosition)
            return false;
        drag.toldPeer = true;
        return peer->handleDragMove (dragInfo());
    }

    void tellPeerExit()
    {
        if (! drag.toldPeer)
            return;
        if (auto* peer = peerFor (drag.window))
            peer->handleDragExit (dragInfo());
        drag.toldPeer = false;
    }

    void finishDrop (::Display* display, const Atoms& atoms)
    {
        bool accepted = false;
        if (tellPeerMove())
            if (auto* peer = peerFor (drag.window))
                accepted = peer->handleDragDrop (dragInfo());
        if (! accepted)
            tellPeerExit();
        if (accepted)
            acceptedDrops.fetch_add (1);
        send (display, atoms.finished, drag.source,
              xdnd::finishedWords (drag.named, accepted, (long) atoms.actionCopy));
        drag = {};
    }

    void requestFiles (::Display* display, const Atoms& atoms, long time)
    {
        if (drag.requested || ! drag.offersFiles)
            return;
        drag.requested = true;
        juce::X11Symbols::getInstance()->xConvertSelection (display, atoms.selection, atoms.uriList, atoms.data,
                                                            drag.window, static_cast<::Time> (time));
        juce::X11Symbols::getInstance()->xFlush (display);
    }

    bool sourceOffersFiles (::Display* display, const Atoms& atoms, const XClientMessageEvent& enter)
    {
        if (xdnd::enterHasTypeList (
                { enter.data.l[0], enter.data.l[1], enter.data.l[2], enter.data.l[3], enter.data.l[4] }))
        {
            const juce::XWindowSystemUtilities::GetXProperty types (display, static_cast<::Window> (enter.data.l[0]),
                                                                    atoms.typeList, 0, maxTypes, false, XA_ATOM);
            if (types.success && types.actualType == XA_ATOM && types.actualFormat == 32)
            {
                for (unsigned long i = 0; i < types.numItems; ++i)
                {
                    unsigned long type = 0;
                    std::memcpy (&type, types.data + i * sizeof (unsigned long), sizeof (type));
                    if (type == atoms.uriList)
                        return true;
                }
                return false;
            }
        }
        for (int i = 2; i < 5; ++i)
            if (static_cast<Atom> (enter.data.l[i]) == atoms.uriList)
                return true;
        return false;
    }

    /// The pointer's place in the window's logical coordinates, from its place on the root
    /// window and where the window really is now; false when the window is gone.
    bool locate (::Display* display, juce::Point<int> onRoot, juce::Point<int>& local)
    {
        auto* x = juce::X11Symbols::getInstance();
        int originX = 0, originY = 0;
        ::Window child = 0;
        if (! x->xTranslateCoordinates (display, drag.window, x->xDefaultRootWindow (display), 0, 0, &originX, &originY,
                                        &child))
            return false;
        auto* peer = peerFor (drag.window);
        local =
            xdnd::localPosition (onRoot, { originX, originY }, peer != nullptr ? peer->getPlatformScaleFactor() : 1.0);
        return true;
    }

    void handleClientMessage (::Display* display, const Atoms& atoms, XEvent& event)
    {
        const auto& message = event.xclient;
        const xdnd::Words words{ message.data.l[0], message.data.l[1], message.data.l[2], message.data.l[3],
                                 message.data.l[4] };
        const auto source = static_cast<unsigned long> (words[0]);
        const auto window = attachedWindowFor (display, atoms, message.window);
        if (window == 0)
        {
            // Not ours: back to the framework, which reads it with its next event.
            if (auto putBack = xlibFunction<PutBackEvent> ("XPutBackEvent"))
                putBack (display, &event);
            return;
        }

        if (message.message_type == atoms.enter)
        {
            tellPeerExit();
            drag = {};
            const auto version = xdnd::enterVersion (words);
            if (version < xdnd::minVersion)
                return;
            drag.active = true;
            drag.serial = ++dragSerial;
            drag.source = source;
            drag.named = message.window;
            drag.window = window;
            drag.offersFiles = sourceOffersFiles (display, atoms, message);
            return;
        }
        if (! drag.active || source != drag.source)
            return; // a late message of a drag that has ended

        if (message.message_type == atoms.position)
        {
            juce::Point<int> local;
            if (! locate (display, xdnd::positionOnRoot (words), local))
                return;
            drag.position = local;
            drag.havePosition = true;
            requestFiles (display, atoms, words[3]);
            // Until the list arrives the drag is taken on trust when it carries files at all.
            const auto accept = drag.haveData ? tellPeerMove() : drag.offersFiles;
            send (display, atoms.status, drag.source, xdnd::statusWords (drag.named, accept, (long) atoms.actionCopy));
        }
        else if (message.message_type == atoms.leave)
        {
            tellPeerExit();
            drag = {};
        }
        else if (message.message_type == atoms.drop)
        {
            if (drag.haveData || ! drag.offersFiles)
            {
                finishDrop (display, atoms);
                return;
            }
            drag.dropPending = true;
            requestFiles (display, atoms, words[2]);
            juce::Timer::callAfterDelay (dropDataTimeoutMs,
                                         [serial = drag.serial]
                                         {
                                             auto* current = frameworkDisplay();
                                             if (current == nullptr || ! drag.active || drag.serial != serial)
                                                 return;
                                             drag.haveData = true;
                                             drag.files.clear();
                                             finishDrop (current, currentAtoms());
                                         });
        }
    }

    void handleSelectionNotify (::Display* display, const Atoms& atoms, const XEvent& event)
    {
        const auto& answer = event.xselection;
        if (! drag.active || answer.requestor != drag.window || ! drag.requested || drag.haveData)
            return;
        drag.haveData = true;
        if (answer.property != None)
        {
            const juce::XWindowSystemUtilities::GetXProperty list (display, answer.requestor, answer.property, 0,
                                                                   static_cast<long> (xdnd::maxUriListBytes / 4), true,
                                                                   AnyPropertyType);
            if (list.success && list.actualFormat == 8 && list.data != nullptr)
                drag.files = xdnd::filesFromUriList (std::string_view (reinterpret_cast<const char*> (list.data),
                                                                       static_cast<std::size_t> (list.numItems)));
        }
        if (drag.dropPending)
            finishDrop (display, atoms);
        else
            tellPeerMove(); // the page hears of the drag now, without waiting for the next move
    }

    void processWaiting()
    {
        auto& s = shared();
        for (;;)
        {
            XEvent event{};
            ::Display* display = nullptr;
            Atoms atoms;
            {
                const std::lock_guard<std::mutex> guard (s.lock);
                if (s.waiting.empty())
                {
                    s.processingPosted = false;
                    return;
                }
                event = s.waiting.front();
                s.waiting.pop_front();
                display = s.display;
                atoms = s.atoms;
            }
            if (display == nullptr || display != frameworkDisplay())
                continue;
            if (event.type == ClientMessage)
                handleClientMessage (display, atoms, event);
            else if (event.type == SelectionNotify)
                handleSelectionNotify (display, atoms, event);
        }
    }

    Atoms internAtoms (::Display* display)
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto atom = [&] (const char* name) { return x->xInternAtom (display, name, False); };
        Atoms a;
        a.enter = atom ("XdndEnter");
        a.position = atom ("XdndPosition");
        a.leave = atom ("XdndLeave");
        a.drop = atom ("XdndDrop");
        a.status = atom ("XdndStatus");
        a.finished = atom ("XdndFinished");
        a.selection = atom ("XdndSelection");
        a.typeList = atom ("XdndTypeList");
        a.uriList = atom ("text/uri-list");
        a.actionCopy = atom ("XdndActionCopy");
        a.proxy = atom ("XdndProxy");
        a.data = atom ("TAMBERLO_XDND_DATA");
        return a;
    }

    /// Puts `hook` in front of the event type's converter; the one it replaced goes to `previous`.
    void installHook (::Display* display, int type, WireToEvent hook, std::atomic<WireToEvent>& previous)
    {
        auto setHook = xlibFunction<SetWireToEvent> ("XESetWireToEvent");
        previous.store (setHook (display, type, hook));
    }

    /// Takes `hook` out again, unless someone has put theirs in front of it since (then it stays,
    /// passing everything on, rather than cutting theirs out). True when removed.
    bool removeHook (::Display* display, int type, WireToEvent hook, std::atomic<WireToEvent>& previous)
    {
        auto setHook = xlibFunction<SetWireToEvent> ("XESetWireToEvent");
        const auto current = setHook (display, type, previous.load());
        if (current == hook)
            return true;
        setHook (display, type, current);
        return false;
    }
} // namespace

void XdndDrops::attach (unsigned long window)
{
    auto* display = frameworkDisplay();
    if (display == nullptr || window == 0)
        return;
    if (xlibFunction<SetWireToEvent> ("XESetWireToEvent") == nullptr)
    {
        juce::Logger::writeToLog ("Drops: Xlib's event hooks are missing; the framework receives drops");
        return;
    }
    ForeignWindowErrors::guardOwnDisplay();
    const auto atoms = internAtoms (display);
    {
        auto& s = shared();
        const std::lock_guard<std::mutex> guard (s.lock);
        s.display = display;
        s.atoms = atoms;
        s.windows.push_back (window);
    }
    // The display is held so that no other thread converts an event half-way through.
    auto* x = juce::X11Symbols::getInstance();
    x->xLockDisplay (display);
    if (! hookedClientMessage)
        installHook (display, ClientMessage, &hookClientMessage, previousClientMessage);
    if (! hookedSelectionNotify)
        installHook (display, SelectionNotify, &hookSelectionNotify, previousSelectionNotify);
    hookedClientMessage = hookedSelectionNotify = true;
    x->xUnlockDisplay (display);
}

void XdndDrops::detach (unsigned long window)
{
    bool last = false;
    ::Display* display = nullptr;
    {
        auto& s = shared();
        const std::lock_guard<std::mutex> guard (s.lock);
        if (const auto found = std::find (s.windows.begin(), s.windows.end(), window); found != s.windows.end())
            s.windows.erase (found);
        last = s.windows.empty();
        display = s.display;
    }
    if (drag.window == window)
        drag = {};
    if (! last || display == nullptr || display != frameworkDisplay())
        return;
    auto* x = juce::X11Symbols::getInstance();
    x->xLockDisplay (display);
    if (hookedClientMessage)
        hookedClientMessage = ! removeHook (display, ClientMessage, &hookClientMessage, previousClientMessage);
    if (hookedSelectionNotify)
        hookedSelectionNotify = ! removeHook (display, SelectionNotify, &hookSelectionNotify, previousSelectionNotify);
    x->xUnlockDisplay (display);
}

int XdndDrops::acceptedDropCount() noexcept { return acceptedDrops.load(); }

} // namespace tamberlo::webview
