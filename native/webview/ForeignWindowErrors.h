#pragma once

namespace tamberlo::webview
{

/// Keeps X errors about embedded foreign windows from taking the process down.
///
/// An embedded helper window vanishes the moment its process dies, and any request the embedding
/// component still makes about it then fails with BadWindow, which Xlib's default handler turns
/// into process exit. While at least one window is watched, an error handler is installed that
/// ignores errors about watched windows and passes every other error to the handler it replaced.
///
/// Message thread.
class ForeignWindowErrors
{
public:
    /// Starts ignoring errors about `windowId`.
    static void watch (unsigned long windowId);

    /// Flushes outstanding requests (so their errors arrive while still ignored), stops watching
    /// `windowId` and removes the handler once nothing is watched.
    static void unwatch (unsigned long windowId);
};

} // namespace tamberlo::webview
