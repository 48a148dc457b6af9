/*
 * Pins down the bridge's JSON reader and writer with documents held in memory. One group of cases
 * compares them with the framework's own parser; the other tests cover the bridge's own rules:
 * refusal of bad UTF-8, deep nesting and objects of many keys, and fixed output for values JSON
 * cannot express. Reads go through one helper that passes a pointer and a byte count, and a
 * refused document comes back as a void var. The tests share no state, so their order does not
 * matter.
 */
#include "webview/BridgeJson.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <limits>
#include <string>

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
    // Vars holding two separate objects compare by pointer, so both trees are turned into one-line
    // text and compared as that.
    EXPECT_EQ (juce::JSON::toString (ours, true), juce::JSON::toString (theirs, true)) << text;

    // The framework's parser reads our output here, so an error shared by our reader and our
    // writer cannot cancel itself out.
    const auto written = bridgeJson::write (ours);
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (juce::String::fromUTF8 (written.c_str())), true),
               juce::JSON::toString (theirs, true))
        << written;
}

// The number list sits on type boundaries: 2147483648 is one past the largest 32-bit integer, and
// -9007199254740993 lies just beyond 2^53, where a double no longer holds every integer.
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
    // Well-formed two-byte and four-byte sequences must still pass, so the check cannot simply
    // turn away bytes above 0x7f.
    EXPECT_EQ (readText ("\"caf\xc3\xa9 \xf0\x9f\xa5\x81\"").toString(),
               juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\xa5\x81"));
    // The escape is plain ASCII in the document, so the UTF-8 check has nothing to refuse; what
    // the string then holds is left open.
    EXPECT_FALSE (readText (R"("lone \ud800 surrogate")").isVoid());
}

TEST (BridgeJson, DeepNestingIsRefusedNotOverflowed)
{
    // The brackets balance, so depth is the one reason to refuse this text.
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    EXPECT_TRUE (readText (deep).isVoid());
}

TEST (BridgeJson, NestingIsLimitedToSixteenLevels)
{
    const auto nested = [] (int levels)
    { return std::string ((size_t) levels, '[') + std::string ((size_t) levels, ']'); };
    EXPECT_TRUE (readText (nested (16)).isArray());
    EXPECT_TRUE (readText (nested (17)).isVoid());
    EXPECT_TRUE (readText (R"({"id":"zkToNative","payload":{"type":"previewPlay","offsetSec":1}})").isObject());
}

namespace
{
// A count of 2 gives {"k0":0,"k1":0}; the keys are distinct, so none replaces another.
std::string objectOfKeys (int count)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";
    return text + "}";
}
} // namespace

TEST (BridgeJson, ObjectsOfManyKeysAreRefusedAndTheNextRecordIsRead)
{
    // 100,000 distinct keys: with the framework's objects (a linear search per key) this took
    // seconds and grew with the square of the count.
    const auto huge = objectOfKeys (100000);
    // The time is printed and not checked, so a slow machine cannot fail the test.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE (readText (huge).isVoid());
    const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start);
    std::cout << "[ figures  ] a record of 100000 keys (" << huge.size() << " bytes) refused in " << elapsed.count()
              << " ms\n";
    EXPECT_TRUE (readText ("[" + objectOfKeys (65) + "]").isVoid()) << "nested objects are limited too";

    const auto most = readText (objectOfKeys (64));
    ASSERT_TRUE (most.isObject());
    EXPECT_EQ (most.getDynamicObject()->getProperties().size(), 64);
    const auto next = readText (R"({"type":"previewStop"})");
    EXPECT_EQ (next.getProperty ("type", {}).toString(), "previewStop");
}

TEST (BridgeJson, NumbersThatAreNotFiniteAreWrittenAsNull)
{
    // The var made around this pointer below owns the object by reference count and deletes it
    // once the write is done, so the pointer must not be used after that.
    auto* object = new juce::DynamicObject();
    object->setProperty ("nan", std::numeric_limits<double>::quiet_NaN());
    object->setProperty ("inf", std::numeric_limits<double>::infinity());
    object->setProperty ("list", juce::Array<juce::var>{ -std::numeric_limits<double>::infinity(), 1.5 });
    const auto written = bridgeJson::write (juce::var (object));
    EXPECT_EQ (written, R"({"nan":null,"inf":null,"list":[null,1.5]})");
    EXPECT_FALSE (readText (written).isVoid());
    EXPECT_EQ (bridgeJson::write (readText ("1e400")), "null") << "an overflowing literal reads as infinity";
}

TEST (BridgeJson, ControlCharactersAreEscapedAndLargeStringsSurvive)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("text", juce::String ("a\x01z"));
    object->setProperty ("void", juce::var());
    EXPECT_EQ (bridgeJson::write (juce::var (object)), R"({"text":"a\u0001z","void":null})");

    // Four characters 4,194,304 times make 16,777,216; none needs escaping, so the writer adds the
    // two quotes alone.
    const auto big = juce::String::repeatedString ("QUJD", 4 * 1024 * 1024);
    const auto written = bridgeJson::write (juce::var (big));
    EXPECT_EQ (written.size(), big.length() + 2u);
    EXPECT_EQ (readText (written).toString(), big);
}
