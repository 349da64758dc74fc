#include "platform/JsonScan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {
// The bytes a string can hold as they are: no quote, no backslash, no control character, plain ASCII
// (longer UTF-8 sequences are checked one by one).
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes kPlain;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at `s` (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF), 0 when it is not one.
size_t Utf8Length(const unsigned char* s, size_t left) {
    const unsigned char c = s[0];
    auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < left && s[i] >= lo && s[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}
}  // namespace

std::string JsonScan::ErrorText() const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < errorAt_ && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "not valid JSON (line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + error_ + ")";
}

bool JsonScan::Fail(const std::string& what) {
    if (error_.empty()) {
        error_ = what;
        errorAt_ = pos_;
    }
    return false;
}

void JsonScan::SkipSpace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
        ++pos_;
    }
}

char JsonScan::Peek() {
    SkipSpace();
    return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool JsonScan::Take(char c) {
    if (!ok()) return false;
    if (Peek() == c && pos_ < text_.size()) {
        ++pos_;
        return true;
    }
    return Fail(pos_ < text_.size() ? std::string("expected '") + c + "'" : "unexpected end of text");
}

bool JsonScan::TakeIf(char c) {
    if (!ok() || Peek() != c || pos_ >= text_.size()) return false;
    ++pos_;
    return true;
}

bool JsonScan::More(char close, bool& first) {
    if (!ok()) return false;
    const char c = Peek();
    if (pos_ >= text_.size()) return Fail("unexpected end of text");
    if (c == close) {
        ++pos_;
        return false;
    }
    if (first) {
        first = false;
        return true;
    }
    if (c == ',') {
        ++pos_;
        return true;
    }
    return Fail(std::string("expected ',' or '") + close + "'");
}

bool JsonScan::End() {
    if (!ok()) return false;
    SkipSpace();
    if (pos_ < text_.size()) return Fail("unexpected text after the end");
    return true;
}

bool JsonScan::ReadString(std::string& out) {
    out.clear();
    if (!ok()) return false;
    if (Peek() != '"' || pos_ >= text_.size()) return Fail("expected a string");
    return ReadStringInto(&out);
}

bool JsonScan::ReadKey(std::string_view& out) {
    if (!ok()) return false;
    if (Peek() != '"' || pos_ >= text_.size()) return Fail("expected a string");
    const size_t n = text_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    size_t i = pos_ + 1;
    while (i < n && kPlain.plain[bytes[i]]) ++i;
    if (i < n && bytes[i] == '"') {
        out = text_.substr(pos_ + 1, i - pos_ - 1);
        pos_ = i + 1;
        if (pos_ < n && bytes[pos_] == ':') {  // the usual "name":
            ++pos_;
            return true;
        }
    } else {
        key_.clear();
        if (!ReadStringInto(&key_)) return false;
        out = key_;
    }
    return Take(':');
}

namespace {
bool EndsNumber(const std::string_view text, size_t at) {
    if (at >= text.size()) return true;
    const char c = text[at];
    return !(c >= '0' && c <= '9') && c != '.' && c != 'e' && c != 'E';
}
}  // namespace

bool JsonScan::TakeSmallInt(int& out) {
    if (!ok()) return false;
    const char c = Peek();
    const size_t n = text_.size();
    size_t i = pos_ + (c == '-' ? 1 : 0);
    const size_t first = i;
    int v = 0;
    while (i < n && i - first < 9 && text_[i] >= '0' && text_[i] <= '9') v = v * 10 + (text_[i++] - '0');
    // Nothing, a leading zero before more digits, or more to the number than this: the long way.
    if (i == first || (text_[first] == '0' && i - first > 1) || !EndsNumber(text_, i)) return false;
    out = c == '-' ? -v : v;
    pos_ = i;
    return true;
}

bool JsonScan::TakeBool(bool& out) {
    if (!ok()) return false;
    const char c = Peek();
    const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "";
    if (word.empty() || text_.substr(pos_, word.size()) != word) return false;
    const size_t after = pos_ + word.size();
    if (after < text_.size() && ((text_[after] >= 'a' && text_[after] <= 'z') || (text_[after] >= '0' && text_[after] <= '9')))
        return false;
    out = c == 't';
    pos_ = after;
    return true;
}

bool JsonScan::ReadStringInto(std::string* out) {
    ++pos_;  // the opening quote
    const size_t n = text_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    while (true) {
        const size_t start = pos_;
        size_t i = pos_;
        while (i < n && kPlain.plain[bytes[i]]) ++i;
        pos_ = i;
        if (out) out->append(text_.data() + start, pos_ - start);
        if (pos_ >= n) return Fail("a string is not closed");
        const unsigned char c = bytes[pos_];
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c < 0x20) return Fail("a control character inside a string (write it as \\u escape)");
        if (c >= 0x80) {
            const size_t len = Utf8Length(bytes + pos_, n - pos_);
            if (len == 0) return Fail("a string holds bytes that are not UTF-8");
            if (out) out->append(text_.data() + pos_, len);
            pos_ += len;
            continue;
        }
        // A backslash.
        if (pos_ + 1 >= n) return Fail("a string is not closed");
        const char e = text_[pos_ + 1];
        pos_ += 2;
        char plain = 0;
        switch (e) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': break;
            default: pos_ -= 2; return Fail("an unknown escape in a string");
        }
        if (plain) {
            if (out) *out += plain;
            continue;
        }
        auto hex4 = [&](uint32_t& v) {
            if (pos_ + 4 > n) return false;
            v = 0;
            for (int i = 0; i < 4; ++i) {
                const int d = HexDigit(text_[pos_ + size_t(i)]);
                if (d < 0) return false;
                v = v * 16 + uint32_t(d);
            }
            pos_ += 4;
            return true;
        };
        uint32_t cp = 0;
        if (!hex4(cp)) return Fail("\\u must be followed by four hexadecimal digits");
        if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("a \\u escape holds half a surrogate pair");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (pos_ + 2 > n || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') return Fail("a \\u escape holds half a surrogate pair");
            pos_ += 2;
            if (!hex4(low)) return Fail("\\u must be followed by four hexadecimal digits");
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a \\u escape holds half a surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out) AppendUtf8(*out, cp);
    }
}

bool JsonScan::SkimStringList() {
    if (!Take('[')) return false;
    // Plain strings are stepped over here, with the place kept in a local (the bytes read could alias a
    // member); anything else goes the long way.
    const size_t n = text_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    auto space = [&](size_t i) {
        while (i < n && (bytes[i] == ' ' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\t')) ++i;
        return i;
    };
    size_t i = space(pos_);
    if (i < n && bytes[i] == ']') {
        pos_ = i + 1;
        return true;
    }
    while (true) {
        if (i >= n || bytes[i] != '"') {
            pos_ = i;
            if (i >= n) return Fail("unexpected end of text");
            return false;  // no string: not a fault of the text
        }
        const size_t open = i++;
        while (i < n && kPlain.plain[bytes[i]]) ++i;
        if (i < n && bytes[i] == '"') {
            ++i;
        } else {
            pos_ = open;
            if (!ReadStringInto(nullptr)) return false;
            i = pos_;
        }
        i = space(i);
        if (i < n && bytes[i] == ',') {
            i = space(i + 1);
            continue;
        }
        pos_ = i;
        if (i < n && bytes[i] == ']') {
            ++pos_;
            return true;
        }
        return Fail(i < n ? "expected ',' or ']'" : "unexpected end of text");
    }
}

bool JsonScan::SkipValue() {
    if (!ok()) return false;
    const char c = Peek();
    const size_t n = text_.size();
    if (pos_ >= n) return Fail("unexpected end of text");
    if (c == '[' || c == '{') return SkipNested();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    if (c == '"') {
        size_t i = pos_ + 1;
        while (i < n && bytes[i] != '"') i += bytes[i] == '\\' ? 2 : 1;
        if (i >= n) return Fail("a string is not closed");
        pos_ = i + 1;
        return true;
    }
    // A number or a word, up to what may follow a value; a quote or a bracket glued to it breaks the
    // structure, which the caller then finds where it expects a ',' instead.
    auto ends = [](unsigned char b) {
        return b == ',' || b == ']' || b == '}' || b == ':' || b == ' ' || b == '\t' || b == '\r' || b == '\n' ||
               b == '"' || b == '[' || b == '{';
    };
    size_t i = pos_;
    while (i < n && !ends(bytes[i])) ++i;
    if (i == pos_) return Fail("expected a value");
    pos_ = i;
    return true;
}

namespace {
// Bit k set when an odd number of bits 0..k of `x` are: over a block's quote marks, the bytes from an
// opening quote up to (not including) its closing one.
inline uint64_t PrefixXor(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}
}  // namespace

bool JsonScan::SkipNested() {
    const size_t n = text_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    char open[kMaxDepth];
    int depth = 0;
    bool inString = false, escaped = false;
    // A bracket outside any string: 1 when it closed the whole value (pos_ after it), -1 at a fault, 0 on.
    auto bracket = [&](size_t at) -> int {
        const char b = char(bytes[at]);
        if (b == '[' || b == '{') {
            if (depth >= kMaxDepth) {
                pos_ = at;
                Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
                return -1;
            }
            open[depth++] = b;
            return 0;
        }
        const char want = open[depth - 1] == '[' ? ']' : '}';
        if (b != want) {
            pos_ = at;
            Fail(std::string("expected ',' or '") + want + "'");
            return -1;
        }
        if (--depth > 0) return 0;
        pos_ = at + 1;
        return 1;
    };
    auto step = [&](size_t at) -> int {
        const unsigned char b = bytes[at];
        if (inString) {
            if (escaped) escaped = false;
            else if (b == '\\') escaped = true;
            else if (b == '"') inString = false;
            return 0;
        }
        if (b == '"') {
            inString = true;
            return 0;
        }
        if (b == '[' || b == '{' || b == ']' || b == '}') return bracket(at);
        return 0;
    };
    size_t i = pos_;
#if defined(__SSE2__)
    // Sixty-four bytes a step: masks of the quotes, backslashes and brackets; with no backslash in the
    // block every quote is a real one, so the bytes inside strings are the quotes' running parity and
    // only the brackets outside them are looked at one by one. A block with a backslash goes byte by
    // byte.
    const __m128i quoteChar = _mm_set1_epi8('"'), slashChar = _mm_set1_epi8('\\');
    const __m128i openChar = _mm_set1_epi8('{'), closeChar = _mm_set1_epi8('}'), lower = _mm_set1_epi8(0x20);
    // One sixteen-byte piece of the block: its quotes and brackets as bits, its backslashes gathered
    // (only whether there is one matters).
    const auto piece = [&](const unsigned char* p, int shift, uint64_t& quote, uint64_t& brackets, __m128i& slashes) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // '[' and ']' are '{' and '}' without the 0x20 bit, and no other byte is either with it.
        const __m128i l = _mm_or_si128(v, lower);
        quote |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quoteChar)))) << shift;
        brackets |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(l, openChar), _mm_cmpeq_epi8(l, closeChar)))))
                    << shift;
        slashes = _mm_or_si128(slashes, _mm_cmpeq_epi8(v, slashChar));
    };
    while (i + 64 <= n) {
        uint64_t quote = 0, brackets = 0;
        __m128i slashes = _mm_setzero_si128();
        piece(bytes + i, 0, quote, brackets, slashes);
        piece(bytes + i + 16, 16, quote, brackets, slashes);
        piece(bytes + i + 32, 32, quote, brackets, slashes);
        piece(bytes + i + 48, 48, quote, brackets, slashes);
        const bool slash = _mm_movemask_epi8(slashes) != 0;
        if (slash || escaped) {
            for (size_t k = 0; k < 64; ++k)
                if (const int r = step(i + k)) return r > 0;
            i += 64;
            continue;
        }
        const uint64_t inside = PrefixXor(quote) ^ (inString ? ~uint64_t(0) : 0);
        inString = (inside >> 63) != 0;
        for (uint64_t s = brackets & ~inside; s; s &= s - 1)
            if (const int r = bracket(i + size_t(__builtin_ctzll(s)))) return r > 0;
        i += 64;
    }
#endif
    for (; i < n; ++i)
        if (const int r = step(i)) return r > 0;
    pos_ = n;
    return Fail(inString ? "a string is not closed" : "unexpected end of text");
}

bool JsonScan::ReadNumber(Json* out) {
    const size_t start = pos_, n = text_.size();
    auto digits = [&] {
        const size_t from = pos_;
        while (pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        return pos_ > from;
    };
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ < n && text_[pos_] == '0') {
        ++pos_;
    } else if (!digits()) {
        return Fail("a number must have digits");
    }
    bool integer = true;
    if (pos_ < n && text_[pos_] == '.') {
        ++pos_;
        integer = false;
        if (!digits()) return Fail("a number must have digits after its decimal point");
    }
    if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        integer = false;
        if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!digits()) return Fail("a number's exponent must have digits");
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (integer) {
        // Integers keep their type, as nlohmann's parser gives them: signed when negative, unsigned
        // otherwise, a double when they do not fit.
        if (negative) {
            int64_t v = 0;
            if (std::from_chars(first, last, v).ec == std::errc()) {
                if (out) *out = v;
                return true;
            }
        } else {
            uint64_t v = 0;
            if (std::from_chars(first, last, v).ec == std::errc()) {
                if (out) *out = v;
                return true;
            }
        }
    }
    double d = 0;
    const auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small reads as (nearly) zero, as strtod gives it; too large is no number at all.
        const std::string copy(first, last);
        d = std::strtod(copy.c_str(), nullptr);
    } else if (r.ec != std::errc()) {
        pos_ = start;
        return Fail("not a number");
    }
    if (!std::isfinite(d)) {
        pos_ = start;
        return Fail("a number too large for a double");
    }
    if (out) *out = d;
    return true;
}

bool JsonScan::ReadLiteral(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return Fail("an unknown word (true, false or null?)");
    pos_ += word.size();
    return true;
}

std::string JsonScan::Place(const std::string& key) const {
    std::string s;
    for (const Step& st : steps_) {
        if (st.key) s += (s.empty() ? "" : ".") + *st.key;
        else s += "[" + std::to_string(st.index) + "]";
    }
    return s + (s.empty() ? "" : ".") + key;
}

bool JsonScan::ReadValue(Json& out, const Twice& twice) {
    if (!ok()) return false;
    steps_.clear();
    return ReadValueAt(out, 0, twice);
}

bool JsonScan::ReadValueAt(Json& out, int depth, const Twice& twice) {
    const char c = Peek();
    if (pos_ >= text_.size()) return Fail("unexpected end of text");
    switch (c) {
        case '{': {
            if (depth >= kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
            ++pos_;
            out = Json::object();
            auto& members = out.get_ref<Json::object_t&>();
            std::unordered_set<std::string> seen;  // once the object is large enough to need it
            bool first = true;
            std::string key;
            while (More('}', first)) {
                if (Peek() != '"' || pos_ >= text_.size()) return Fail("expected a member name in quotes");
                key.clear();
                if (!ReadStringInto(&key) || !Take(':')) return false;
                bool twiceHere = false;
                if (members.size() < 16) {
                    for (const auto& m : members) twiceHere = twiceHere || m.first == key;
                } else {
                    if (seen.empty())
                        for (const auto& m : members) seen.insert(m.first);
                    twiceHere = !seen.insert(key).second;
                }
                if (twiceHere) twice(Place(key));
                Json value;
                steps_.push_back({&key, 0});
                const bool read = ReadValueAt(value, depth + 1, twice);
                steps_.pop_back();
                if (!read) return false;
                if (twiceHere) out[key] = std::move(value);  // the last one counts, as a plain parse keeps it
                else members.emplace_back(key, std::move(value));
            }
            return ok();
        }
        case '[': {
            if (depth >= kMaxDepth) return Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
            ++pos_;
            out = Json::array();
            auto& elements = out.get_ref<Json::array_t&>();
            bool first = true;
            steps_.push_back({nullptr, 0});
            while (More(']', first)) {
                steps_.back().index = elements.size();
                if (!ReadValueAt(elements.emplace_back(), depth + 1, twice)) return false;
            }
            steps_.pop_back();
            return ok();
        }
        case '"': {
            std::string s;
            if (!ReadStringInto(&s)) return false;
            out = std::move(s);
            return true;
        }
        case 't':
            out = true;
            return ReadLiteral("true");
        case 'f':
            out = false;
            return ReadLiteral("false");
        case 'n':
            out = nullptr;
            return ReadLiteral("null");
        default:
            if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber(&out);
            return Fail("unexpected character");
    }
}

}  // namespace engine
