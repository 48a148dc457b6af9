/*
 * Checks how one audio file is picked from a program's launch arguments: by its ending, by being
 * an existing regular file, by the rules for options, and within a cap on the arguments read. A
 * scratch folder holds real files and also serves as the working folder for relative names.
 */
#include "editor/LaunchFiles.h"

#include <gtest/gtest.h>

using tamberlo::LaunchFiles::firstAudioFile;
using tamberlo::LaunchFiles::hasAudioExtension;

namespace
{
/// A scratch folder with a few files, removed at the end of the test.
struct Folder
{
    // An unused name is chosen because the destructor deletes the whole folder; an existing one
    // would lose its contents.
    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("tamberlo-launch-files", {}, false);

    Folder()
    {
        root.createDirectory();
        for (const char* name :
             { "loop.wav", "Break.FLAC", "song.mp3", "notes.mid", "readme.txt", "-dash.wav", "with space.aiff" })
            root.getChildFile (name).replaceWithText ("x");
        // A folder with an audio ending shows that the ending alone does not make a file.
        root.getChildFile ("folder.wav").createDirectory();
    }
    ~Folder() { root.deleteRecursively(); }

    juce::String path (const char* name) const { return root.getChildFile (name).getFullPathName(); }
};
} // namespace

TEST (LaunchFiles, KnowsThePagesAudioExtensionsInAnyCase)
{
    for (const char* name : { "a.wav", "a.WAV", "a.aif", "a.aiff", "a.mp3", "a.m4a", "a.flac", "a.Ogg" })
        EXPECT_TRUE (hasAudioExtension (name)) << name;
    // The ending needs its dot, must come last and must match in full, so "wav", "a.wav.txt" and
    // "a.wave" all fail.
    for (const char* name : { "a.mid", "a.midi", "a.txt", "wav", "a.wav.txt", "a.wave", "" })
        EXPECT_FALSE (hasAudioExtension (name)) << name;
}

TEST (LaunchFiles, TheFirstExistingAudioFileIsTaken)
{
    const Folder folder;
    const auto& cwd = folder.root;
    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        juce::String expected;
    };
    // An empty expected string means no file was found. The folder does hold -dash.wav, so only
    // its leading dash gets it skipped as an option; after a bare -- the same name is taken. The
    // over-long name has 5004 characters and is passed over without ending the search.
    const Case cases[] = {
        { "none", {}, {} },
        { "one absolute path", { folder.path ("loop.wav") }, folder.path ("loop.wav") },
        { "relative to the working folder", { "Break.FLAC" }, folder.path ("Break.FLAC") },
        { "a space in the name", { folder.path ("with space.aiff") }, folder.path ("with space.aiff") },
        { "the first of several", { folder.path ("song.mp3"), folder.path ("loop.wav") }, folder.path ("song.mp3") },
        { "a missing file is passed over", { folder.path ("gone.wav"), "song.mp3" }, folder.path ("song.mp3") },
        { "MIDI and text are not audio", { folder.path ("notes.mid"), folder.path ("readme.txt") }, {} },
        { "a folder is not a file", { folder.path ("folder.wav") }, {} },
        { "options are skipped", { "-dash.wav", "--x=loop.wav", "loop.wav" }, folder.path ("loop.wav") },
        { "after -- a dash is a name", { "--", "-dash.wav" }, folder.path ("-dash.wav") },
        { "an empty argument", { "", "loop.wav" }, folder.path ("loop.wav") },
        { "an over-long argument",
          { juce::String::repeatedString ("a", 5000) + ".wav", "loop.wav" },
          folder.path ("loop.wav") },
        { "a file URI is not a path", { "file://" + folder.path ("loop.wav") }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (firstAudioFile (c.arguments, cwd), c.expected) << c.what;
}

TEST (LaunchFiles, OnlyTheFirstArgumentsAreRead)
{
    const Folder folder;
    juce::StringArray arguments;
    // Missing names fill all but one of the places, so loop.wav lands in the last one read. The
    // insert at the front then moves it one place too far, and the result is empty although the
    // file exists: skipped arguments count towards the limit too.
    for (int i = 0; i < tamberlo::LaunchFiles::maxArguments - 1; ++i)
        arguments.add ("missing-" + juce::String (i) + ".wav");
    arguments.add ("loop.wav");
    EXPECT_EQ (firstAudioFile (arguments, folder.root), folder.path ("loop.wav"));
    arguments.insert (0, "one-more.wav");
    EXPECT_EQ (firstAudioFile (arguments, folder.root), juce::String());
}
