#include "webview/BridgeJson.h"

#include <gtest/gtest.h>

using namespace tamberlo::webview;

namespace
{
juce::var readText (const std::string& text) { return bridgeJson::read (text.data(), text.size()); }
} // namespace

class BridgeJsonAgreesWithTheFramework : public ::testing::TestWithParam<const char*>
{
};

// Whatever the framework's reader makes of a document, ours makes the same, and writing it back
// gives a document both read the same way again.
TEST_P (BridgeJsonAgreesWithTheFramework, ReadAndWriteBack)
{
    const std::string text = GetParam();
    const auto ours = readText (text);
    const auto theirs = juce::JSON::parse (juce::String::fromUTF8 (text.c_str()));
    EXPECT_EQ (juce::JSON::toString (ours, true), juce::JSON::toString (theirs, true)) << text;

    const auto written = bridgeJson::write (ours);
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (juce::String::fromUTF8 (written.c_str())), true),
               juce::JSON::toString (theirs, true))
        << written;
}

INSTANTIATE_TEST_SUITE_P (
    Documents,
    BridgeJsonAgreesWithTheFramework,
    ::testing::Values (R"({"type":"ready"})",
                       R"({"id":"zkToNative","payload":{"type":"previewPlay","offsetSec":1.25}})",
                       R"([1, -2, 3.5, 1e3, 2147483647, 2147483648, -9007199254740993, true, false, null])",
                       R"({"nested":{"a":[[],{},[{"b":"c"}]]}, "empty":""})",
                       R"({"escapes":"quote \" backslash \\ slash \/ nl \n tab \t cr \r bell \u0007"})",
                       R"({"unicode":"\u00e9\u20ac\ud83e\udd41 and raw é€🥁"})",
                       R"(  { "spaced" :  [ 1 , 2 ] }  )"));

TEST (BridgeJson, InvalidDocumentsReadAsVoid)
{
    for (const char* text : { "", "{", "[1,", "{\"a\" 1}", "{\"a\":1,}", "tru", "\"open", "\"bad \\x escape\"",
                              "{} extra", "-", "\"\\u12\"" })
        EXPECT_TRUE (readText (text).isVoid()) << text;
}

TEST (BridgeJson, TextThatIsNotUtf8ReadsAsVoid)
{
    // Found by fuzzing: overlong and truncated sequences reached juce::String, whose functions
    // then read and wrote past their buffers.
    for (const char* text : { "\"L\xc0\x9aP\"", "{\"a\xf0\x8f\x93\x8a\":1}", "[\"\xff\"]", "\"\xe2\x82\"", "\"\x80\"",
                              "\"esc \\n \xf5\x80\x80\x80\"" })
        EXPECT_TRUE (readText (text).isVoid()) << text;
    EXPECT_EQ (readText ("\"caf\xc3\xa9 \xf0\x9f\xa5\x81\"").toString(),
               juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\xa5\x81"));
    EXPECT_FALSE (readText (R"("lone \ud800 surrogate")").isVoid());
}

TEST (BridgeJson, DeepNestingIsRefusedNotOverflowed)
{
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    EXPECT_TRUE (readText (deep).isVoid());
}

TEST (BridgeJson, ControlCharactersAreEscapedAndLargeStringsSurvive)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("text", juce::String ("a\x01z"));
    object->setProperty ("void", juce::var());
    EXPECT_EQ (bridgeJson::write (juce::var (object)), R"({"text":"a\u0001z","void":null})");

    const auto big = juce::String::repeatedString ("QUJD", 4 * 1024 * 1024);
    const auto written = bridgeJson::write (juce::var (big));
    EXPECT_EQ (written.size(), big.length() + 2u);
    EXPECT_EQ (readText (written).toString(), big);
}
