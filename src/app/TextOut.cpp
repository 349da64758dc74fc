#include "app/TextOut.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>

namespace cadence {

void TextOut::Pad(size_t length, int width) {
    if (width > 0 && length < size_t(width)) buffer_.append(size_t(width) - length, ' ');
}

template <class T>
TextOut& TextOut::Whole(T v, int width) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    Pad(size_t(r.ptr - digits), width);
    buffer_.append(digits, r.ptr);
    return *this;
}

TextOut& TextOut::Int(long long v, int width) { return Whole(v, width); }
TextOut& TextOut::UInt(unsigned long long v, int width) { return Whole(v, width); }

TextOut& TextOut::Fixed(double v, int decimals, int width) {
    // Fixed notation of a double can run to 309 digits before the point.
    char digits[400];
    const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals);
    const size_t n = size_t(r.ptr - digits);
    Pad(n, width);
    buffer_.append(digits, n);
    if (buffer_.size() >= kFlushAt) Flush();
    return *this;
}

TextOut& TextOut::Right(std::string_view s, int width) {
    Pad(s.size(), width);
    return *this << s;
}

TextOut& TextOut::JsonNumber(double v) {
    if (!std::isfinite(v)) return *this << std::string_view("null");
    // nlohmann's own shortest-digits routine, the one its dump uses: std::to_chars picks other digits for
    // about one double in a thousand (both read back the same), and the text must not change.
    char digits[64];
    char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, v);
    buffer_.append(digits, size_t(end - digits));
    return *this;
}

bool TextOut::Flush() {
    auto failed = [this] {
        if (ok_) error_ = errno;
        ok_ = false;
    };
    errno = 0;
    if (!buffer_.empty()) {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), to_) != buffer_.size()) failed();
        buffer_.clear();
    }
    if (std::fflush(to_) != 0) failed();
    return ok_;
}

}  // namespace cadence
