#include "import/SongDecoder.h"

#include "platform/InputFile.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

namespace songimport {

struct SongDecoder::Impl {
    SNDFILE* file = nullptr;
    ~Impl() {
        if (file) sf_close(file);
    }
};

SongDecoder::SongDecoder() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
SongDecoder::~SongDecoder() = default;

namespace {
std::string FormatName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_MPEG: return "MP3";
        case SF_FORMAT_OGG:
            return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Ogg Opus" : "Ogg Vorbis";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return "WAV";
        case SF_FORMAT_AIFF: return "AIFF";
        default: return "audio";
    }
}

std::vector<uint8_t> ReadHead(const std::string& path, size_t n) {
    std::vector<uint8_t> head(n);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(n));
    // A file of 5 bytes yields 5, and one that cannot be opened yields none, so callers must check
    // the length.
    head.resize(in ? n : static_cast<size_t>(in.gcount()));
    return head;
}
}  // namespace

std::string UnreadableAudioKind(const std::vector<uint8_t>& h) {
    auto at = [&h](size_t off, const char* tag) {
        size_t n = std::strlen(tag);
        return h.size() >= off + n && std::memcmp(h.data() + off, tag, n) == 0;
    };
    if (at(4, "ftyp")) return "MPEG-4 audio (AAC or ALAC)";
    static const uint8_t asf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    if (h.size() >= 8 && std::memcmp(h.data(), asf, 8) == 0) return "Windows Media audio";
    if (at(0, "MAC ")) return "Monkey's Audio";
    if (at(0, "wvpk")) return "WavPack";
    if (at(0, "RIFF") && at(8, "WAVE")) return "a WAV file whose encoding";
    if (at(0, "OggS")) return "an Ogg file whose codec";
    if (at(0, "fLaC")) return "a FLAC file";
    // An MPEG frame starts with eleven set bits: 0xFF and the top three of the next byte. 0xFF
    // 0xFB matches, since 0xFB & 0xE0 is 0xE0.
    if (at(0, "ID3") || (h.size() >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0)) return "an MPEG file";
    return {};
}

bool SongDecoder::Open(const std::string& path, std::string& error, bool* unopened) {
    if (unopened) *unopened = false;
    // Looked at before it is opened: opening a FIFO waits for a writer, and a device never ends.
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    const int statError = errno;
    if (!there || !S_ISREG(st.st_mode)) {
        error = there ? path + ": is " + engine::FileTypeText(st.st_mode) + ", not a song file"
                      : path + ": cannot be opened (" + std::strerror(statError) + ")";
        if (unopened) *unopened = true;
        return false;
    }
    if (st.st_size == 0) {
        error = path + ": the file is empty (0 bytes); import an MP3, Ogg Vorbis, FLAC or WAV file";
        return false;
    }
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        error = path + ": cannot be opened (" + std::strerror(errno) + ")";
        if (unopened) *unopened = true;
        return false;
    }
    probe.close();
    SF_INFO sfinfo{};
    impl_->file = sf_open(path.c_str(), SFM_READ, &sfinfo);
    if (!impl_->file) {
        const std::string why = sf_strerror(nullptr);
        const std::string kind = UnreadableAudioKind(ReadHead(path, 16));
        if (kind.empty())
            error = path + ": not an audio file (" + why + "); import an MP3, Ogg Vorbis, FLAC or WAV file";
        else
            error = path + ": " + kind + " cannot be read (" + why + "); import an MP3, Ogg Vorbis, FLAC or WAV file";
        return false;
    }
    if (sfinfo.channels <= 0 || sfinfo.samplerate <= 0) {
        error = path + ": the audio announces " + std::to_string(sfinfo.channels) + " channel(s) at " +
                std::to_string(sfinfo.samplerate) + " Hz, which cannot be played";
        return false;
    }
    // Integer files read as floats in -1..1 however loud they were mastered.
    sf_command(impl_->file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    info_.sampleRate = sfinfo.samplerate;
    info_.channels = sfinfo.channels;
    info_.frames = sfinfo.frames > 0 && sfinfo.frames < (int64_t(1) << 40) ? sfinfo.frames : -1;
    info_.format = FormatName(sfinfo.format);
    info_.isMp3 = (sfinfo.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    return true;
}

int64_t SongDecoder::Read(std::vector<float>& out, int64_t frames, std::string& error) {
    out.resize(static_cast<size_t>(frames * info_.channels));
    sf_count_t got = sf_readf_float(impl_->file, out.data(), frames);
    if (got < 0 || sf_error(impl_->file) != SF_ERR_NO_ERROR) {
        error = std::string("the audio breaks off: ") + sf_strerror(impl_->file);
        return -1;
    }
    // A short last block shrinks the buffer; at the end of the song it becomes empty.
    out.resize(static_cast<size_t>(got * info_.channels));
    return got;
}

}  // namespace songimport
