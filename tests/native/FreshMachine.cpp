/*
 * Builds a throwaway home folder on disk, writes a fontconfig file into it and points the
 * process's environment at both. The constructor checks the font folder and makes the home folder
 * before it sets its first variable, so a failure in either check throws with the environment
 * untouched. The destructor deletes the folder but leaves the variables as they are.
 */
#include "FreshMachine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace tamberlo::test
{

namespace
{
    void setVariable (const char* name, const std::string& value)
    {
        if (setenv (name, value.c_str(), 1) != 0)
            throw std::runtime_error (std::string ("cannot set ") + name);
    }

    // Replaces the three characters that would break the text of an XML element, so a path holding
    // an ampersand still gives a well-formed file. Quotes are left alone: the result is for
    // element text, not for attribute values.
    std::string xmlText (const std::string& text)
    {
        std::string escaped;
        for (const char c : text)
            escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string (1, c);
        return escaped;
    }
} // namespace

FreshMachine::FreshMachine (const std::string& fontFolder)
{
    namespace fs = std::filesystem;
    if (! fs::is_directory (fontFolder))
        throw std::runtime_error ("no font folder at " + fontFolder);

    std::string pattern = (fs::temp_directory_path() / "tamberlo-home-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so `pattern` holds the real folder name afterwards.
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot make a home folder in " + fs::temp_directory_path().string());
    homeFolder = pattern;

    const fs::path home (homeFolder);
    for (const char* folder : { ".config", ".cache/fontconfig", ".local/share", "runtime" })
        fs::create_directories (home / folder);
    // GLib expects the runtime folder to be its user's alone.
    chmod ((home / "runtime").c_str(), 0700);

    const auto fontsConf = home / ".config" / "fonts.conf";
    std::ofstream (fontsConf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                              << "<fontconfig>\n  <dir>" << xmlText (fontFolder) << "</dir>\n  <cachedir>"
                              << xmlText ((home / ".cache/fontconfig").string()) << "</cachedir>\n</fontconfig>\n";

    // An X server reached without xvfb-run keeps accepting the user's own credentials.
    if (getenv ("XAUTHORITY") == nullptr && getenv ("HOME") != nullptr)
        setVariable ("XAUTHORITY", std::string (getenv ("HOME")) + "/.Xauthority");

    // HOME changes only after XAUTHORITY has been built from the old value; the other way round,
    // the credentials path would point into the new folder.
    setVariable ("HOME", homeFolder);
    setVariable ("XDG_CONFIG_HOME", (home / ".config").string());
    setVariable ("XDG_CACHE_HOME", (home / ".cache").string());
    setVariable ("XDG_DATA_HOME", (home / ".local/share").string());
    setVariable ("XDG_RUNTIME_DIR", (home / "runtime").string());
    setVariable ("FONTCONFIG_FILE", fontsConf.string());
    unsetenv ("FONTCONFIG_PATH");
    setVariable ("JUCE_FONT_PATH", fontFolder);
}

FreshMachine::~FreshMachine()
{
    // The error_code overload does not report failure by throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all (homeFolder, ignored);
}

} // namespace tamberlo::test
