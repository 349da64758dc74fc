// The in-place JSON reader takes what nlohmann's parser takes, gives the same values (numbers typed the
// same way), refuses what it refuses and says where.
#include "platform/JsonScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

engine::Json Scan(const std::string& text, std::string& error, std::vector<std::string>* twice = nullptr) {
    engine::JsonScan scan(text);
    engine::Json j;
    const bool read = scan.ReadValue(j, [&](const std::string& place) {
        if (twice) twice->push_back(place);
    });
    if (!read || !scan.End()) {
        error = scan.ErrorText();
        return engine::Json(engine::Json::value_t::discarded);
    }
    return j;
}

TEST(JsonScan, ReadsWhatNlohmannReadsToTheSameValuesAndTypes) {
    const char* texts[] = {
        R"({"a": 1, "b": [true, false, null], "c": {"d": "e"}, "f": []})",
        R"(  [ -0, 0, 7, -7, 1.5, -2.25e3, 1E-2, 18446744073709551615, 18446744073709551616, -9223372036854775809 ] )",
        R"("\"\\\/\b\f\n\r\t \u00e9 \u20AC \ud83c\udfb5")",
        "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\"",
        R"(1e-400)",  // too small: read as 0, as strtod reads it
        R"({"": {}, "k": [[], [{}]]})",
        "\t\r\n 42 \n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string error;
        const engine::Json ours = Scan(text, error);
        const engine::Json theirs = engine::Json::parse(text);
        ASSERT_FALSE(ours.is_discarded()) << error;
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(ours.dump(), theirs.dump());  // same types: 18446744073709551615 unsigned, ...616 a double
    }
}

TEST(JsonScan, RefusesWhatNlohmannRefusesAndSaysWhere) {
    struct Case {
        std::string text;
        const char* where;  // line and column of the fault
        bool stricter = false;  // nlohmann takes it (it stops at a NUL byte, and nests without limit)
    };
    const Case cases[] = {
        {"", "line 1, column 1: unexpected end of text"},
        {"{\"a\": 1,}", "line 1, column 9"},
        {"[1,\n 2\n 3]", "line 3, column 2: expected ',' or ']'"},
        {"{\"a\" 1}", "expected ':'"},
        {"{a: 1}", "expected a member name in quotes"},
        {"01", "unexpected text after the end"},
        {"1.", "digits after its decimal point"},
        {"-", "must have digits"},
        {"1e400", "too large"},
        {"tru", "unknown word"},
        {"\"\\x\"", "unknown escape"},
        {"\"\\u12\"", "four hexadecimal digits"},
        {"\"\\ud800\"", "half a surrogate pair"},
        {"\"\\udc00\"", "half a surrogate pair"},
        {"\"a\tb\"", "control character"},
        {"\"\xC3\"", "not UTF-8"},
        {"\"\xC0\xAF\"", "not UTF-8"},          // an overlong '/'
        {"\"\xED\xA0\x80\"", "not UTF-8"},      // a surrogate written out
        {"\"open", "not closed"},
        {std::string("[1]\0", 4), "unexpected text after the end", true},
        {std::string(600, '[') + std::string(600, ']'), "nested deeper than 512", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string error;
        EXPECT_TRUE(Scan(c.text, error).is_discarded());
        EXPECT_EQ(engine::Json::parse(c.text, nullptr, false).is_discarded(), !c.stricter);
        EXPECT_NE(error.find("not valid JSON (line"), std::string::npos) << error;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}

TEST(JsonScan, AMemberTwiceIsToldWithItsPlaceAndListsOfStringsAreSkimmed) {
    std::string error;
    std::vector<std::string> twice;
    const engine::Json j = Scan(R"({"a": [{"x": 1, "x": 2}], "b": 1, "b": 3})", error, &twice);
    ASSERT_FALSE(j.is_discarded()) << error;
    EXPECT_EQ(twice, (std::vector<std::string>{"a[0].x", "b"}));
    EXPECT_EQ(j["b"], 3);  // the last one counts, as a plain parse keeps it

    // A list of strings is stepped over and checked; at an element that is no string the scan stops
    // without a fault, so the caller can read the list again as a value.
    engine::JsonScan plain(R"( ["Jump", " ", "Sl\u0069de", "é"] )");
    EXPECT_TRUE(plain.SkimStringList());
    EXPECT_TRUE(plain.End());
    engine::JsonScan mixed(R"(["Jump", 3])");
    EXPECT_FALSE(mixed.SkimStringList());
    EXPECT_TRUE(mixed.ok());
    engine::JsonScan broken("[\"Jump\", \"a\x01\"]");
    EXPECT_FALSE(broken.SkimStringList());
    EXPECT_NE(broken.ErrorText().find("control character"), std::string::npos);
}

// Stepping over a value ends where reading it ends, whatever its strings hold and wherever their quotes,
// backslashes and brackets fall in the reader's sixty-four-byte steps; a structure that cannot be
// followed is a fault with its place.
TEST(JsonScan, SteppingOverAValueEndsWhereReadingItEnds) {
    const std::string values[] = {
        R"(["]", "}", "{[", "\"]", "\\", "\\\"", "a\\\\\"b", "\\\\"])",
        R"({"k": ["x", {"y": "]]"}], "z": "\\\\", "w": "\u005d"})",
        "[\"caf\xC3\xA9 }\", [[[]]], {}, -12.5e3, true, null]",
    };
    for (const std::string& value : values)
        for (size_t pad = 0; pad < 140; ++pad) {
            // A string of `pad` bytes first, so the value's bytes fall at every place of a step.
            const std::string text = "[\"" + std::string(pad, 'p') + "\", " + value + "] ,";
            SCOPED_TRACE(text);
            engine::JsonScan read(text), skip(text);
            engine::Json j;
            ASSERT_TRUE(read.ReadValue(j, [](const std::string&) {})) << read.ErrorText();
            ASSERT_TRUE(skip.SkipValue()) << skip.ErrorText();
            EXPECT_EQ(skip.position(), read.position());
        }
    for (const char* scalar : {R"("a \" ] string")", "-1.5e3", "true", "null"}) {
        engine::JsonScan read(scalar), skip(scalar);
        engine::Json j;
        ASSERT_TRUE(read.ReadValue(j, [](const std::string&) {}));
        ASSERT_TRUE(skip.SkipValue());
        EXPECT_EQ(skip.position(), read.position()) << scalar;
    }

    struct Fault {
        std::string text;
        const char* says;
    };
    std::string longList = "[";
    for (int i = 0; i < 20; ++i) longList += "\"Jump\", ";
    const Fault faults[] = {
        {longList + "\"Slide", "a string is not closed"},
        {longList + "\"a\\\"]", "a string is not closed"},
        {longList + "1, 2}", "expected ',' or ']'"},
        {"{\"a\": " + longList + "1]]", "expected ',' or '}'"},
        {longList + "[1]", "unexpected end of text"},
        {std::string(600, '['), "nested deeper than 512"},
        {"", "unexpected end of text"},
        {", 1", "expected a value"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.text);
        engine::JsonScan skip(f.text);
        EXPECT_FALSE(skip.SkipValue());
        EXPECT_NE(skip.ErrorText().find(f.says), std::string::npos) << skip.ErrorText();
    }
}

}  // namespace
