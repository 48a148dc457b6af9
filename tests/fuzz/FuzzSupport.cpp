/*
 * Ends the process on a failed check, and sets up the JUCE runtime and scratch folders a fuzz
 * target runs in.
 */
#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace tamberlo::fuzz
{

void fail (const char* file, int line, const char* condition)
{
    std::fprintf (stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

void startJuceOnce()
{
    // The static is initialised on the first call alone, so repeated calls construct nothing more.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    (void) initialiser;
}

void useScratchHome()
{
    // A writable array, because mkdtemp replaces the X's in place and returns this same buffer.
    char pattern[] = "/tmp/tamberlo-fuzz-home-XXXXXX";
    const char* home = ::mkdtemp (pattern);
    if (home == nullptr)
        fail (__FILE__, __LINE__, "mkdtemp");
    const juce::File folder (home);
    ::setenv ("HOME", home, 1);
    for (const auto& [variable, sub] :
         { std::pair{ "XDG_DATA_HOME", ".local/share" }, std::pair{ "XDG_CONFIG_HOME", ".config" },
           std::pair{ "XDG_CACHE_HOME", ".cache" } })
    {
        const auto path = folder.getChildFile (sub);
        // Also creates missing parents: ".local/share" needs ".local" first.
        path.createDirectory();
        ::setenv (variable, path.getFullPathName().toRawUTF8(), 1);
    }
}

} // namespace tamberlo::fuzz
