/*
 * Track calls chain and append to one buffer, so call order is byte order. File then writes the
 * header and wraps each track's buffer in an MTrk chunk. Nothing is range-checked, and no
 * end-of-track event is added unless the test calls End.
 */
#pragma once
// Writes small Standard MIDI Files byte by byte, so a test can make exactly the oddity it is about.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace midi {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& out, std::initializer_list<uint8_t> b) { out.insert(out.end(), b); }

// Splits off seven bits at a time, lowest first, then emits them in reverse; every byte but the
// last carries 0x80. 480 becomes 0x83 0x60.
inline void Vlq(Bytes& out, uint32_t v) {
    // Five groups of seven bits cover all 32.
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7) tmp[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) out.push_back(tmp[--n]);
}

// Keeps only the low `bytes` bytes; higher bits are dropped silently.
inline void Be(Bytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// Events of one track, with delta times.
struct Track {
    Bytes b;
    Track& Delta(uint32_t d) { Vlq(b, d); return *this; }
    // The channel is ORed into the status byte, so it must stay within 0 to 15.
    Track& On(uint32_t d, int key, int vel = 100, int ch = 0) { Delta(d); Append(b, {uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)}); return *this; }
    Track& Off(uint32_t d, int key, int ch = 0) { Delta(d); Append(b, {uint8_t(0x80 | ch), uint8_t(key), 0}); return *this; }
    // Running status: data bytes only.
    Track& Data(uint32_t d, int key, int vel) { Delta(d); Append(b, {uint8_t(key), uint8_t(vel)}); return *this; }
    Track& Tempo(uint32_t d, uint32_t us) { Delta(d); Append(b, {0xFF, 0x51, 0x03}); Be(b, us, 3); return *this; }
    Track& Name(const std::string& name) {
        Delta(0); Append(b, {0xFF, 0x03}); Vlq(b, uint32_t(name.size())); b.insert(b.end(), name.begin(), name.end());
        return *this;
    }
    Track& Text(uint32_t d, const std::string& text) {
        Delta(d); Append(b, {0xFF, 0x01}); Vlq(b, uint32_t(text.size())); b.insert(b.end(), text.begin(), text.end());
        return *this;
    }
    // The length leaves out the 0xF0; a closing 0xF7 must be part of `data`.
    Track& Sysex(uint32_t d, std::initializer_list<uint8_t> data) {
        Delta(d); b.push_back(0xF0); Vlq(b, uint32_t(data.size())); b.insert(b.end(), data); return *this;
    }
    Track& End(uint32_t d = 0) { Delta(d); Append(b, {0xFF, 0x2F, 0x00}); return *this; }
    // Adds no delta time; the caller supplies it if one is needed.
    Track& Raw(std::initializer_list<uint8_t> raw) { b.insert(b.end(), raw); return *this; }
};

inline Bytes Header(int format, int tracks, uint16_t division) {
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    Be(out, uint32_t(format), 2);
    Be(out, uint32_t(tracks), 2);
    Be(out, division, 2);
    return out;
}

// A non-negative `declared` replaces the real size in the length field while the body is still
// written whole; 0 counts as declared. `id` needs four characters.
inline void Chunk(Bytes& out, const char* id, const Bytes& body, int64_t declared = -1) {
    out.insert(out.end(), id, id + 4);
    Be(out, declared < 0 ? uint32_t(body.size()) : uint32_t(declared), 4);
    out.insert(out.end(), body.begin(), body.end());
}

inline Bytes File(int format, uint16_t division, std::initializer_list<Track> tracks) {
    Bytes out = Header(format, int(tracks.size()), division);
    for (const Track& t : tracks) Chunk(out, "MTrk", t.b);
    return out;
}

}  // namespace midi
