#pragma once
// A JSON reader that walks a text in place, for texts too large to build whole as Json values (a song
// library of thousands of levels): the caller reads the structure it knows member by member, takes
// strings straight into its own records and builds Json values only for the small parts it hands to the
// field readers. It accepts what nlohmann's parser accepts (strict JSON, UTF-8 checked, numbers typed the
// same way: integers as signed or unsigned, the rest as doubles) with two exceptions, both broken texts
// to us: a NUL byte does not end the text, and nesting stops at kMaxDepth. It says where a text goes
// wrong ("line 3, column 17: expected ':'").
#include "platform/Json.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JsonScan {
public:
    explicit JsonScan(std::string_view text) : text_(text) {}

    // The first fault met, "" while there is none. Every call after a fault does nothing and fails.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // "not valid JSON (line L, column C: what)"
    std::string ErrorText() const;

    // Skips white space and tells the next character (0 at the end of the text).
    char Peek();
    // Takes the character `c` after white space; a fault ("expected 'c'") when it is not there.
    bool Take(char c);
    // Takes `c` when it comes next (after white space); false, with no fault, when it does not.
    bool TakeIf(char c);
    // After an object's '{' or a member, or an array's '[' or an element: true when another member or
    // element follows (the ',' taken), false at the closing bracket (taken). `first` is true right after
    // the opening bracket.
    bool More(char close, bool& first);

    // A string (the next value must be one), unescaped.
    bool ReadString(std::string& out);
    // A member's name and the ':' after it, as a view of the text when the name holds no escape and
    // nothing but ASCII (most do), else unescaped into a buffer of the scanner's own (good until the
    // next call).
    bool ReadKey(std::string_view& out);
    // The next value when it is a plain integer of up to nine digits (most numbers of a catalogue) or
    // true or false; false, with nothing taken and no fault, for anything else (read it as a value).
    bool TakeSmallInt(int& out);
    bool TakeBool(bool& out);
    // Steps over a list whose elements are all strings, checking each as ReadString would, without
    // taking them apart. False, with no fault, at an element that is no string (the caller rewinds and
    // reads the list another way).
    bool SkimStringList();
    // Steps over the next value without reading it: strings are passed to their closing quote (escapes
    // honoured) and brackets matched by kind, but nothing else is checked (numbers, words, commas,
    // UTF-8, control characters): whoever reads the value later says what is wrong with it. A string
    // not closed, a bracket closed by the other kind or never closed, nesting past kMaxDepth, or no
    // value at all is a fault here. Fast over long lists (sixteen bytes a step where the machine can).
    bool SkipValue();
    // Any value, as Json. Members that appear twice in an object are reported through `twice`, with
    // their place inside the value ("[1].timer"; "" for a member of the value itself is "timer").
    using Twice = std::function<void(const std::string& place)>;
    bool ReadValue(Json& out, const Twice& twice);
    // The end of the text: only white space may follow.
    bool End();

    size_t position() const { return pos_; }
    // Back to a place seen before (to read a value again another way).
    void Rewind(size_t pos) { pos_ = pos; }

    // Deeper nesting is refused rather than risking the stack.
    static constexpr int kMaxDepth = 512;

private:
    // Where the value being read sits, for a member that appears twice: a key or an index each level.
    struct Step {
        const std::string* key = nullptr;
        size_t index = 0;
    };
    std::string Place(const std::string& key) const;
    bool ReadValueAt(Json& out, int depth, const Twice& twice);
    bool ReadNumber(Json* out);
    bool ReadLiteral(std::string_view word);
    bool ReadStringInto(std::string* out);
    bool Fail(const std::string& what);
    bool SkipNested();
    void SkipSpace();

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
    size_t errorAt_ = 0;
    std::string key_;
    std::vector<Step> steps_;
};

}  // namespace engine
