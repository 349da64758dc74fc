#include "app/TextOut.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace cadence {

namespace {

// Fixed notation with up to nine decimals of a double that is not too large, exactly as printf writes
// it (the double's exact value rounded to the nearest, ties to even), worked out in integers: the
// library's general routine for a precision is several times slower, and a chart prints a hundred
// thousand times. Returns the length written, or 0 for what it leaves to the general routine.
size_t SmallFixed(char* out, double v, int decimals) {
    static constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    if (decimals < 0 || decimals > 9 || !std::isfinite(v)) return 0;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = bits >> 63;
    const int biased = int((bits >> 52) & 0x7ff);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    if (biased) mantissa |= uint64_t(1) << 52;
    const int exponent = (biased ? biased : 1) - 1075;  // v = mantissa * 2^exponent
    if (exponent > 10) return 0;                        // an integer part past 2^63
    const uint64_t scale = kPow10[decimals];
    using u128 = unsigned __int128;
    u128 n;  // |v| * 10^decimals, rounded
    if (exponent >= 0) {
        n = u128(mantissa << exponent) * scale;
    } else {
        const int k = -exponent;
        const u128 scaled = u128(mantissa) * scale;  // below 2^83
        if (k >= 100) {
            n = 0;  // under half a unit of the last decimal
        } else {
            n = scaled >> k;
            const u128 rest = scaled - (n << k), half = u128(1) << (k - 1);
            if (rest > half || (rest == half && (n & 1))) ++n;
        }
    }
    char* p = out;
    if (negative) *p++ = '-';  // printf keeps the sign of a negative value that rounds to zero
    // Most values fit 64 bits, whose division is far cheaper than the 128-bit one.
    const bool narrow = (n >> 64) == 0;
    const uint64_t whole = narrow ? uint64_t(n) / scale : uint64_t(n / scale);
    p = std::to_chars(p, p + 24, whole).ptr;
    if (decimals > 0) {
        *p++ = '.';
        uint64_t fraction = narrow ? uint64_t(n) % scale : uint64_t(n % scale);
        for (int i = decimals - 1; i >= 0; --i) {
            p[i] = char('0' + fraction % 10);
            fraction /= 10;
        }
        p += decimals;
    }
    return size_t(p - out);
}

}  // namespace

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
    size_t n = SmallFixed(digits, v, decimals);
    if (n == 0) n = size_t(std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals).ptr - digits);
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

bool TextOut::FlushStdout() {
    if (Flush()) return true;
    std::fprintf(stderr, "cadencerun: cannot write to standard output: %s\n",
                 error_ ? std::strerror(error_) : "write failed");
    std::clearerr(to_);
    return false;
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

std::string OneLine(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c == 0x7f) out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else out += char(c);
    }
    return out;
}

}  // namespace cadence
