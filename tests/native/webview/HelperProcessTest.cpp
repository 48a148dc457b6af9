#include "webview/HelperProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tamberlo::webview;
using tamberlo::test::TempFolder;

namespace
{
juce::String linkTarget (const std::string& path)
{
    char target[512];
    const auto length = readlink (path.c_str(), target, sizeof (target) - 1);
    return length < 0 ? juce::String() : juce::String::fromUTF8 (target, (int) length);
}

/// The descriptors open in process `pid`, with what each refers to.
std::map<int, juce::String> openDescriptors (pid_t pid)
{
    std::map<int, juce::String> open;
    const auto folderPath = "/proc/" + std::to_string (pid) + "/fd";
    if (DIR* folder = opendir (folderPath.c_str()))
    {
        while (const auto* entry = readdir (folder))
            if (entry->d_name[0] != '.')
                open[std::atoi (entry->d_name)] = linkTarget (folderPath + "/" + entry->d_name);
        closedir (folder);
    }
    return open;
}

/// Waits (at most 10 s) until `pid` runs `program`, i.e. has passed its exec.
bool runs (pid_t pid, const juce::String& program)
{
    const auto exe = "/proc/" + std::to_string (pid) + "/exe";
    for (int i = 0; i < 1000; ++i, juce::Thread::sleep (10))
        if (linkTarget (exe).fromLastOccurrenceOf ("/", false, false) == program)
            return true;
    return false;
}
} // namespace

TEST (HelperProcess, TheHelperGetsItsSocketAndNoOtherDescriptorOfTheHost)
{
    // A stand-in helper that keeps running after its exec, so its descriptors can be read.
    const TempFolder temp;
    const auto fake = temp.folder.getChildFile ("fake-helper");
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nexec sleep 30\n", false, false, "\n"));
    ASSERT_EQ (chmod (fake.getFullPathName().toRawUTF8(), 0700), 0);

    // What a host may hold without close-on-exec: both ends of a pipe and a file open for writing.
    int pipeEnds[2];
    ASSERT_EQ (pipe (pipeEnds), 0);
    const int file =
        open (temp.folder.getChildFile ("host-file").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE (file, 0);

    {
        HelperProcess helper (fake, temp.folder.getChildFile ("data"));
        ASSERT_TRUE (helper.isRunning()) << helper.getError();
        ASSERT_TRUE (runs (helper.getPid(), "sleep"));

        // Just after its exec the program may still hold a file of its own for a moment (the
        // C library's locale data); the host's descriptors, when inherited, never go.
        const std::set<int> expected{ 0, 1, 2, 3 };
        std::map<int, juce::String> open;
        std::set<int> numbers;
        for (int look = 0; look < 300 && (look == 0 || numbers != expected); ++look, juce::Thread::sleep (10))
        {
            open = openDescriptors (helper.getPid());
            numbers.clear();
            for (const auto& entry : open)
                numbers.insert (entry.first);
        }
        EXPECT_EQ (numbers, expected);
        ASSERT_EQ (open.count (3), 1u);
        EXPECT_TRUE (open.at (3).contains ("socket:")) << open.at (3);

        // With the helper still running, the host's pipe ends once the host closes its write end.
        ::close (pipeEnds[1]);
        pollfd readEnd{ pipeEnds[0], POLLIN, 0 };
        ASSERT_EQ (poll (&readEnd, 1, 2000), 1) << "the helper holds the pipe's write end";
        char byte = 0;
        EXPECT_EQ (read (pipeEnds[0], &byte, 1), 0) << "end of file";
    }
    ::close (pipeEnds[0]);
    ::close (file);
}
