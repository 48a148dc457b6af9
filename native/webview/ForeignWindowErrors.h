#pragma once

#include <cstdint>

namespace tamberlo::webview
{

/// Keeps X errors caused by this module from taking the host down.
///
/// Xlib has one error handler for the whole process, and a host's handler usually ends the
/// process on any error (Xlib's default does). Two kinds of error are ours to absorb:
/// - errors on the framework's own connection to the X server (`guardOwnDisplay`): it is opened
///   by this module and used by nobody else, and during a window's teardown the host may destroy
///   the parent before the framework's last requests about its windows are answered;
/// - errors about embedded foreign windows (`watch`): an embedded helper window vanishes the
///   moment its process dies, and any request still made about it then fails with BadWindow.
/// While either applies, an error handler is installed that swallows those errors and passes
/// every other one (the host's own connections) to the handler it replaced.
///
/// Message thread.
class ForeignWindowErrors
{
public:
    /// From now until the framework shuts its display down, errors on that display are
    /// swallowed (counted, see `ignoredErrorCount`). Calling it again does nothing.
    static void guardOwnDisplay();

    /// Starts ignoring errors about `windowId`.
    static void watch (unsigned long windowId);

    /// Flushes outstanding requests (so their errors arrive while still ignored), stops watching
    /// `windowId` and removes the handler once nothing is watched or guarded.
    static void unwatch (unsigned long windowId);

    /// How many errors have been swallowed so far (any thread).
    static std::uint64_t ignoredErrorCount() noexcept;
};

} // namespace tamberlo::webview
