#pragma once

#include <string>

namespace tamberlo::test
{

/// Makes this test program see a freshly installed machine, so that a test leaning on what a
/// developer's machine happens to hold fails on every machine, not only on new ones. Made first
/// thing in main, before the framework or any library reads the environment; child processes
/// (the web view's helper) inherit it.
///
/// - HOME is a new empty folder, with XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME and
///   XDG_RUNTIME_DIR inside it: nothing from an earlier run or from the user's own folders.
/// - Fonts are the product's own only: FONTCONFIG_FILE names a configuration listing just the
///   folder of the product's font files (fontconfig serves the web view and the toolkit), and
///   JUCE_FONT_PATH is that folder (the framework scans font folders itself, and finds no
///   sans-serif family among them, which it tells by name: text drawn with its default typeface
///   comes out blank, the same on every machine).
/// - XAUTHORITY keeps naming the user's credentials, for an X server reached without xvfb-run.
///
/// The home folder is removed when the object goes.
class FreshMachine
{
public:
    /// `fontFolder`: the folder of the product's font files, as the build writes it.
    explicit FreshMachine (const std::string& fontFolder);
    ~FreshMachine();

    FreshMachine (const FreshMachine&) = delete;
    FreshMachine& operator= (const FreshMachine&) = delete;

    const std::string& home() const noexcept { return homeFolder; }

private:
    std::string homeFolder;
};

} // namespace tamberlo::test
