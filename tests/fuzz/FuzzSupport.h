#pragma once

#include <cstddef>
#include <cstdint>

/// Shared pieces of the fuzz targets: a failed check aborts with its text, so libFuzzer keeps
/// the input as a crash.
#define FUZZ_CHECK(condition)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (condition))                                                                                             \
            tamberlo::fuzz::fail (__FILE__, __LINE__, #condition);                                                     \
    } while (false)

namespace tamberlo::fuzz
{

[[noreturn]] void fail (const char* file, int line, const char* condition);

/// Starts the framework's message manager and desktop once for the life of the process (never
/// shut down: libFuzzer ends the process without running a teardown).
void startJuceOnce();

/// Points HOME and the XDG folders at a new temporary folder, so what a target writes stays out
/// of the user's folders. Call before anything reads those variables.
void useScratchHome();

} // namespace tamberlo::fuzz
