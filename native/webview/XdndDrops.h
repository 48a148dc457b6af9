#pragma once

namespace tamberlo::webview
{

/// Files dragged from other programs onto the framework's windows, received here instead of by
/// the framework.
///
/// The X drag-and-drop messages (XDND) meant for an attached window are taken off the
/// framework's connection as they arrive, and this class plays the drop target's part of the
/// protocol itself, handing the drag to the window's peer (`ComponentPeer::handleDragMove`,
/// `handleDragExit`, `handleDragDrop`) as the framework would. Two cases the framework misses are
/// handled:
/// - a host that embeds the window sets `XdndProxy` on its own window pointing at ours, so
///   sources send their messages to our window but naming the host's window; they are accepted,
///   and answered naming the host's window, which is what the source waits for;
/// - the pointer's position is translated against the window's real place on the screen at the
///   time of each message, so a window its host has moved gets drops where the pointer is.
/// Only files (text/uri-list of local paths) are taken; the action answered is always a copy.
/// Messages naming a window that is neither attached nor a proxy of one go back to the
/// framework. Errors on the framework's connection (a source or host window that vanished
/// mid-drag) are absorbed (ForeignWindowErrors::guardOwnDisplay).
///
/// Message thread.
class XdndDrops
{
public:
    /// Starts receiving drops for the peer window `window` (a native handle of the framework's
    /// peer). Attaching the same window twice needs two detaches.
    static void attach (unsigned long window);

    /// Stops receiving drops for `window`; a drag in progress over it is forgotten without
    /// telling its peer (which may be gone already).
    static void detach (unsigned long window);

    /// How many drags have been dropped and accepted by a peer (tests).
    static int acceptedDropCount() noexcept;
};

} // namespace tamberlo::webview
