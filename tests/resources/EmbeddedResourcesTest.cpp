/*
 * Checks the table of embedded files two ways: by position, through begin() and count(), and by
 * name, through findByFileName(), which must give null for an unknown name.
 */
#include "EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

using namespace tamberlo;

TEST (EmbeddedResources, HoldTheBuiltPageWithPluginHtmlLast)
{
    // ASSERT ends the test here, so an empty table never leads to index -1 below.
    ASSERT_GT (resources::count(), 1);
    const auto& last = resources::begin()[resources::count() - 1];
    EXPECT_STREQ (last.fileName, "plugin.html");
    EXPECT_STREQ (last.resourceName, "plugin_html");

    const juce::String html (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (last.data)), last.size);
    EXPECT_TRUE (html.contains ("<div id=\"root\">"));

    // Every file the page refers to ("./name.ext") is in the table under that file name.
    int referenced = 0;
    for (auto rest = html; rest.contains ("\"./");)
    {
        // Cutting just past the match makes the loop end: "./a.js" leaves a.js" and what follows,
        // so name becomes a.js.
        rest = rest.fromFirstOccurrenceOf ("\"./", false, false);
        const auto name = rest.upToFirstOccurrenceOf ("\"", false, false);
        EXPECT_NE (resources::findByFileName (name.toRawUTF8()), nullptr) << name;
        ++referenced;
    }
    // With no references the loop checks nothing and would pass unnoticed.
    EXPECT_GE (referenced, 2) << "the script and the style sheet";
}

TEST (EmbeddedResources, LookupIsByExactFileName)
{
    EXPECT_NE (resources::findByFileName ("plugin.html"), nullptr);
    EXPECT_EQ (resources::findByFileName ("Plugin.html"), nullptr);
    EXPECT_EQ (resources::findByFileName ("assets/plugin.html"), nullptr);
    EXPECT_EQ (resources::findByFileName (""), nullptr);
}
