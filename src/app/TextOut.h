#pragma once
// Buffered text output for the commands that print a lot (`chart`, `course`, the `--json` summaries).
// Numbers are formatted with std::to_chars: no iostreams, no locale, and the same text as printf's
// "%.Nf" and nlohmann's dump would give, so scripts reading the output see no change.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace cadence {

// A text (a song's title) as one line of a terminal: control characters (a newline, an escape
// sequence) are written as escapes (\n, \t, \r, \xHH; a backslash doubled) instead of reaching it.
std::string OneLine(std::string_view text);

class TextOut {
public:
    explicit TextOut(std::FILE* to) : to_(to) {}
    ~TextOut() { Flush(); }
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    TextOut& operator<<(std::string_view s) {
        buffer_.append(s);
        if (buffer_.size() >= kFlushAt) Flush();
        return *this;
    }
    TextOut& operator<<(char c) {
        buffer_.push_back(c);
        return *this;
    }
    // Whole numbers as printf's "%*d" / "%zu" print them.
    TextOut& Int(long long v, int width = 0);
    TextOut& UInt(unsigned long long v, int width = 0);
    TextOut& operator<<(int v) { return Int(v); }
    TextOut& operator<<(long v) { return Int(v); }
    TextOut& operator<<(long long v) { return Int(v); }
    TextOut& operator<<(unsigned v) { return UInt(v); }
    TextOut& operator<<(unsigned long v) { return UInt(v); }
    TextOut& operator<<(unsigned long long v) { return UInt(v); }
    // `v` with `decimals` digits after the point, right-aligned in `width` columns: printf's "%*.*f".
    TextOut& Fixed(double v, int decimals, int width = 0);
    // `s` right-aligned in `width` columns: printf's "%*s".
    TextOut& Right(std::string_view s, int width);
    // A number as a JSON document shows it: nlohmann's dump of the same double (shortest text that reads
    // back to the same value, "null" for what JSON cannot hold).
    TextOut& JsonNumber(double v);

    // Writes what is buffered. False once any write has failed (a full disk, a closed pipe).
    bool Flush();
    bool ok() const { return ok_; }
    // Flush() for standard output: a failed write is said once on stderr with its cause ("cadencerun:
    // cannot write to standard output: No space left on device"), and not once more on the way out.
    bool FlushStdout();
    // The errno of the first failed write (0 while none failed), for the message that reports it.
    int error() const { return error_; }

private:
    static constexpr size_t kFlushAt = 1 << 16;
    void Pad(size_t length, int width);
    template <class T>
    TextOut& Whole(T v, int width);
    std::FILE* to_;
    std::string buffer_;
    bool ok_ = true;
    int error_ = 0;
};

}  // namespace cadence
