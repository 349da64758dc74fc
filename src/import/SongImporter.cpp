#include "import/SongImporter.h"

#include "import/ImportModule.h"

#include "data/PlayerLibrary.h"
#include "import/BeatTracker.h"
#include "import/ChartWriter.h"
#include "import/Mp3Encoder.h"
#include "import/SongDecoder.h"
#include "platform/InputFile.h"
#include "platform/Serialize.h"
#include "song/ContentReader.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace songimport {

namespace {
// Music with a pulse repeats at its beat by 0.25 and more (the shipped songs, click tracks), a soft one
// whose tempo drifts by 0.07 or so; noise by about 0.02 and a drone not at all.
constexpr double kLeastBeatClarity = 0.05;

// Removes the import's working folder unless the import got to the end.
struct WorkFolder {
    fs::path path;
    bool keep = false;
    void Remove() {
        if (keep || path.empty()) return;
        std::error_code ec;
        fs::remove_all(path, ec);
        path.clear();
    }
    ~WorkFolder() { Remove(); }
};

// Written with the system's own calls, so a failure says its cause ("No space left on device").
bool WriteFile(const fs::path& p, const void* data, size_t size, std::string& error) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto failed = [&](int fdToClose) {
        error = p.string() + ": cannot be written (" + std::strerror(errno) + ")";
        if (fdToClose >= 0) ::close(fdToClose);
        return false;
    };
    if (fd < 0) return failed(-1);
    const char* at = static_cast<const char*>(data);
    for (size_t left = size; left > 0;) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(fd);
        at += n;
        left -= size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return failed(-1);
    return true;
}

// Copies the song as it came, with the system's own calls: a full disk says so (the standard library's
// copy reported it as an input/output error).
bool CopySong(const std::string& from, const fs::path& to, std::string& error) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = from + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(1 << 20);
    std::string failure;  // what failed, with its cause
    auto failed = [&failure](const std::string& what) {
        failure = what + " (" + std::strerror(errno) + ")";
        return false;
    };
    bool ok = out >= 0 || failed(to.string() + ": cannot be written");
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = failed(from + ": cannot be read");
        if (n <= 0) break;
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = failed(to.string() + ": cannot be written");
            else done += w;
        }
    }
    if (ok && ::fsync(out) != 0) ok = failed(to.string() + ": cannot be written");
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && ok) ok = failed(to.string() + ": cannot be written");
    if (!ok) error = failure;
    return ok;
}

bool WriteText(const fs::path& p, const std::string& text, std::string& error) {
    return WriteFile(p, text.data(), text.size(), error);
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

std::string Megabytes(double bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / double(engine::limits::kMB));
    return buf;
}

// The game fetches a song of at most this many bytes; a level with a larger one could never be played.
constexpr size_t kLargestSong = engine::limits::kSong;
// The least the encoder spends on a second of song (mono); a song that would be larger even at that
// is refused before any work.
constexpr double kLeastMp3BytesPerSecond = 96000.0 / 8;

std::string TooLargeToPlay(const std::string& file, const std::string& what) {
    return file + ": " + what + "; the game plays songs of at most " + engine::SizeText(kLargestSong) +
           " (about " + std::to_string(int(double(kLargestSong) / kLeastMp3BytesPerSecond / 60)) +
           " minutes of mono, less of stereo): import a shorter song";
}

// The level's folder moved into place in one step. A new level never takes the place of one that
// appeared meanwhile (another import of the same name): the move fails with EEXIST. A replace swaps the
// two folders at once, so the library never lacks the level; the old one is then in `work`.
enum class Placed { New, Swapped, Exists, Failed };

bool Unsupported(int error) { return error == EINVAL || error == ENOSYS; }

// For a file system without renameat2's flags: a directory is never renamed over a non-empty one, and a
// replace moves the old level aside (where the next listing removes it, should this process die) first.
Placed MoveIntoPlaceOldWay(const fs::path& work, const fs::path& target, bool replace, std::string& why) {
    std::error_code ec;
    if (replace && fs::exists(fs::symlink_status(target, ec))) {
        const fs::path aside = target.parent_path() / (".removed-" + target.filename().string() + "-" + std::to_string(::getpid()));
        if (::rename(target.c_str(), aside.c_str()) != 0) {
            why = std::strerror(errno);
            return Placed::Failed;
        }
        if (::rename(work.c_str(), target.c_str()) != 0) {
            why = std::strerror(errno);
            ::rename(aside.c_str(), target.c_str());
            return Placed::Failed;
        }
        fs::remove_all(aside, ec);
        return Placed::New;
    }
    if (::rename(work.c_str(), target.c_str()) == 0) return Placed::New;
    if (errno == EEXIST || errno == ENOTEMPTY) return Placed::Exists;
    why = std::strerror(errno);
    return Placed::Failed;
}

Placed MoveIntoPlace(const fs::path& work, const fs::path& target, bool replace, std::string& why) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (replace && ::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
            return Placed::Swapped;
        if (replace && Unsupported(errno)) return MoveIntoPlaceOldWay(work, target, replace, why);
        if (replace && errno != ENOENT) break;
        if (::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return Placed::New;
        if (Unsupported(errno)) return MoveIntoPlaceOldWay(work, target, replace, why);
        if (errno != EEXIST) break;
        if (!replace) return Placed::Exists;
        // Replacing a level that appeared between the two tries: swap again.
    }
    why = std::strerror(errno);
    return Placed::Failed;
}

std::string AlreadyThere(const std::string& name, const fs::path& target) {
    return "a level named " + name + " already exists in your song library (" + target.string() +
           "); choose another name with --name, or replace it with --replace";
}

// The chart must read back as written: the course is laid on what the reader makes of it.
bool CheckReadBack(const std::vector<uint8_t>& bytes, const ImportChart& chart, std::string& error) {
    for (int tab = 0; tab < kTabCount; ++tab) {
        Chart read;
        std::string why;
        if (!ReadChart(bytes, NoteTabName(static_cast<NoteTab>(tab)), read, why)) {
            error = "the chart written cannot be read back: " + why;
            return false;
        }
        const auto& want = chart.tabs[size_t(tab)];
        bool same = read.notes.size() == want.size();
        for (size_t i = 0; same && i < want.size(); ++i) same = std::fabs(read.notes[i].time - want[i]) < 1e-6;
        if (!same) {
            error = std::string("the chart written reads back differently in tab ") + NoteTabName(static_cast<NoteTab>(tab));
            return false;
        }
    }
    return true;
}

// A bounded hand-over of sample blocks from one thread to another. Its few buffers go round between the
// two (handed back through Give, or with the next Pop), so a long song costs no more memory than a short one.
class BlockPipe {
public:
    explicit BlockPipe(size_t capacity) : capacity_(capacity) {}
    // Waits while the pipe is full; false (the block dropped) once the pipe is shut.
    bool Push(std::vector<float>&& block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return shut_ || full_.size() < capacity_; });
        if (shut_) return false;
        full_.push_back(std::move(block));
        changed_.notify_all();
        return true;
    }
    // Waits for a block; false when the writer has ended and every block was taken, or the pipe is shut.
    bool Pop(std::vector<float>& block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return shut_ || ended_ || !full_.empty(); });
        if (shut_ || full_.empty()) return false;
        Keep(std::move(block));
        block = std::move(full_.front());
        full_.pop_front();
        changed_.notify_all();
        return true;
    }
    // An empty buffer for the writer (one handed back by the reader when there is one).
    std::vector<float> Take() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) return {};
        std::vector<float> b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    // A buffer done with, for Take.
    void Give(std::vector<float>&& b) {
        std::lock_guard lock(mutex_);
        Keep(std::move(b));
    }
    void EndWriting() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    // Either side gives up: both stop waiting.
    void Shut() {
        std::lock_guard lock(mutex_);
        shut_ = true;
        changed_.notify_all();
    }

private:
    void Keep(std::vector<float>&& b) {
        if (b.capacity() > 0 && spare_.size() < capacity_ + 2) spare_.push_back(std::move(b));
    }
    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> full_;
    std::vector<std::vector<float>> spare_;
    bool ended_ = false, shut_ = false;
};

// The decoding thread beside the analysis. It hands each block to the encoder (for a song that is no MP3
// yet, which encodes on threads of its own) before the analysis gets it, and finishes the encoding at
// the song's end while the analysis is still at work. Whatever way the import ends (a failure, a stop, an
// exception), the destructor shuts the pipe and waits for the thread.
class Stages {
public:
    static constexpr int64_t kBlockFrames = 16384;
    static constexpr size_t kBlocksAhead = 8;  // 8 blocks of 16,384 stereo frames: 1 MB

    Stages(SongDecoder& decoder, Mp3Encoder* encoder, int channels)
        : decoded_(kBlocksAhead), encoder_(encoder), channels_(channels) {
        decoding_ = std::thread([this, &decoder] { Decode(decoder); });
    }
    ~Stages() {
        decoded_.Shut();
        Join();
    }
    // The next decoded block; false at the end of the song or when decoding or encoding failed.
    bool NextDecoded(std::vector<float>& block) { return decoded_.Pop(block); }
    // Waits for the thread; false with the first failure (decoding's first) in `error`.
    bool Finish(std::string& error) {
        decoded_.Shut();  // the decoder stops here if the analysis ended early
        Join();
        if (decodeFailed_) {
            error = decodeError_;
            return false;
        }
        if (encodeFailed_) {
            error = encodeError_;
            return false;
        }
        return true;
    }
    bool decodeFailed() const { return decodeFailed_; }

private:
    void Decode(SongDecoder& decoder) {
        bool whole = false;
        while (true) {
            std::vector<float> block = decoded_.Take();
            const int64_t got = decoder.Read(block, kBlockFrames, decodeError_);
            if (got < 0) decodeFailed_ = true;
            if (got <= 0) {
                whole = got == 0;
                break;
            }
            block.resize(size_t(got * channels_));
            if (encoder_ && !encoder_->Write(block.data(), size_t(got), encodeError_)) {
                encodeFailed_ = true;
                break;
            }
            if (!decoded_.Push(std::move(block))) break;
        }
        decoded_.EndWriting();
        if (whole && encoder_ && !encoder_->Finish(encodeError_)) encodeFailed_ = true;
        if (encoder_ && !whole && !encodeFailed_ && !decodeFailed_) {
            encodeFailed_ = true;  // stopped before the end: the song is not whole
            encodeError_ = "the import stopped before the song was encoded";
        }
    }
    void Join() {
        if (decoding_.joinable()) decoding_.join();
    }
    BlockPipe decoded_;
    Mp3Encoder* encoder_;
    const int channels_;
    std::thread decoding_;
    // Written by the thread, read after it is joined.
    bool decodeFailed_ = false, encodeFailed_ = false;
    std::string decodeError_, encodeError_;
};
}  // namespace

// A character that is no letter or digit is dropped and capitalises the next one kept:
// "a-b2_c.mp3" gives "AB2C". The name stops at 48 characters, and a stem with nothing to keep
// gives "MySong".
std::string NameFromFile(const std::string& file) {
    std::string stem = fs::path(file).stem().string(), name;
    bool upper = true;
    // Unsigned, because std::isalnum is undefined for negative char values.
    for (unsigned char c : stem) {
        if (std::isalnum(c)) {
            name += upper ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
            upper = false;
        } else {
            upper = true;
        }
        if (name.size() == 48) break;
    }
    return name.empty() ? "MySong" : name;
}

bool ImportSong(const ImportRequest& req, const ObstacleDuration& durationOf, const ImportProgress& progress,
                ImportResult& result, std::string& error) {
    auto report = [&](double f, const char* stage) {
        if (progress) progress(f, stage);
    };
    auto fail = [&result](ImportFault fault) {
        result.fault = fault;
        return false;
    };
    result = ImportResult{};
    result.name = req.name.empty() ? NameFromFile(req.file) : req.name;
    result.title = req.title.empty() ? fs::path(req.file).stem().string() : req.title;
    std::string why;
    if (!PlayerLibrary::IsValidName(result.name, why)) {
        error = "\"" + result.name + "\" cannot name a level: " + why + " (choose one with --name)";
        return fail(ImportFault::Name);
    }
    if (req.takenNames.count(result.name)) {
        error = "\"" + result.name + "\" is the name of a shipped level; choose another with --name";
        return fail(ImportFault::Name);
    }
    const fs::path root = PlayerLibrary::Root();
    const fs::path target = PlayerLibrary::FolderOf(result.name);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)) && !req.replace) {
        error = AlreadyThere(result.name, target);
        return fail(ImportFault::Name);
    }
    auto stopped = [&req] { return req.stopRequested && req.stopRequested(); };

    SongDecoder decoder;
    bool unopened = false;
    if (!decoder.Open(req.file, error, &unopened)) return fail(unopened ? ImportFault::Unreadable : ImportFault::NotASong);
    const SongInfo info = decoder.info();
    result.format = info.format;
    if (info.isMp3) {
        const auto bytes = fs::file_size(req.file, ec);
        if (!ec && bytes > kLargestSong) {
            error = TooLargeToPlay(req.file, "the MP3 is " + Megabytes(double(bytes)));
            return fail(ImportFault::NotASong);
        }
    } else if (info.frames > 0) {
        const double seconds = double(info.frames) / info.sampleRate;
        if (seconds * kLeastMp3BytesPerSecond > double(kLargestSong)) {
            error = TooLargeToPlay(req.file, "the song lasts " + Seconds(seconds) + ", at least " +
                                                 Megabytes(seconds * kLeastMp3BytesPerSecond) + " as MP3");
            return fail(ImportFault::NotASong);
        }
    }
    if (info.frames >= 0 && double(info.frames) / info.sampleRate < kShortestSongSeconds) {
        error = req.file + ": the song lasts " + Seconds(double(info.frames) / info.sampleRate) + "; a level needs at least " +
                Seconds(kShortestSongSeconds);
        return fail(ImportFault::NotASong);
    }

    fs::create_directories(root, ec);
    if (ec || !fs::is_directory(root, ec)) {
        error = "your song library " + root.string() + " cannot be written (" +
                (ec ? ec.message() : std::string("it is not a folder")) + ")";
        return fail(ImportFault::Unwritable);
    }
    WorkFolder work;
    work.path = root / (".import-" + result.name + "-" + std::to_string(::getpid()));
    fs::remove_all(work.path, ec);
    if (!fs::create_directory(work.path, ec) || ec) {
        error = "your song library " + root.string() + " cannot be written (" + ec.message() + ")";
        work.path.clear();
        return fail(ImportFault::Unwritable);
    }

    // One pass over the song: this thread analyses it in mono while another decodes the blocks ahead of
    // it and hands them to the encoder (for a song that is no MP3 yet) as well, so the import takes about
    // as long as the analysis rather than the sum of the three.
    const bool encode = !info.isMp3;
    std::unique_ptr<Mp3Encoder> encoder;
    if (encode) {
        encoder = std::make_unique<Mp3Encoder>();
        if (!encoder->Open((work.path / "song.mp3").string(), info.sampleRate, info.channels, error))
            return fail(ImportFault::Unwritable);
    }
    BeatTracker tracker(info.sampleRate);
    Stages stages(decoder, encoder.get(), info.channels);
    std::vector<float> block, mono;
    int64_t done = 0;
    report(0, "reading");
    while (true) {
        if (stopped()) return fail(ImportFault::Stopped);
        if (!stages.NextDecoded(block)) break;
        const int64_t got = int64_t(block.size()) / info.channels;
        if (info.channels == 1) {
            tracker.Feed(block.data(), block.size());
        } else {
            mono.resize(size_t(got));
            const float* b = block.data();
            float* m = mono.data();
            if (info.channels == 2) {
                // The common case on its own, so the compiler can mix many samples at once (the same
                // sums as below: halving is exact).
                for (int64_t i = 0; i < got; ++i) m[i] = (b[2 * i] + b[2 * i + 1]) * 0.5f;
            } else {
                for (int64_t i = 0; i < got; ++i) {
                    float sum = 0;
                    for (int c = 0; c < info.channels; ++c) sum += b[i * info.channels + c];
                    m[i] = sum / float(info.channels);
                }
            }
            tracker.Feed(m, size_t(got));
        }
        done += got;
        if (info.frames > 0) report(0.9 * std::min(1.0, double(done) / double(info.frames)), "analysing");
    }
    if (stopped()) return fail(ImportFault::Stopped);
    // The beats are found while the encoder writes the song's last seconds.
    SongAnalysis analysis = tracker.Finish();
    if (!stages.Finish(error)) {
        if (stages.decodeFailed()) {
            error = req.file + ": " + error;
            return fail(ImportFault::NotASong);
        }
        return fail(ImportFault::Unwritable);
    }
    if (stopped()) return fail(ImportFault::Stopped);
    result.seconds = analysis.seconds;
    if (analysis.seconds < kShortestSongSeconds) {
        error = req.file + ": the song lasts " + Seconds(analysis.seconds) + "; a level needs at least " +
                Seconds(kShortestSongSeconds);
        return fail(ImportFault::NotASong);
    }
    float loudest = 0;
    for (float v : analysis.loudness) loudest = std::max(loudest, v);
    if (loudest < 1e-4f) {
        error = req.file + ": the song is silent; there is nothing to lay a course on";
        return fail(ImportFault::NotASong);
    }
    report(0.92, "charting");
    ImportChart chart = MakeChart(analysis);
    if (analysis.beatClarity < kLeastBeatClarity || chart.bpm <= 0 || chart.tabs[1].size() < 8) {
        error = req.file + ": no steady beat found in the song (" + std::to_string(chart.tabs[1].size()) +
                " beat(s) to lay obstacles on); songs with a clear pulse import best";
        return fail(ImportFault::NotASong);
    }
    result.bpm = chart.bpm;
    result.beats = analysis.beats.size();
    result.easySpacing = chart.easySpacing;
    for (int t = 0; t < kTabCount; ++t) result.notes[size_t(t)] = chart.tabs[size_t(t)].size();

    const std::vector<uint8_t> chartBytes = WriteChartFile(chart, result.title);
    if (!CheckReadBack(chartBytes, chart, error)) return fail(ImportFault::NotASong);
    if (!WriteFile(work.path / "chart.bin", chartBytes.data(), chartBytes.size(), error)) return fail(ImportFault::Unwritable);
    if (!encode) {
        if (!CopySong(req.file, work.path / "song.mp3", error)) return fail(ImportFault::Unwritable);
        result.songCopied = true;
    }
    const auto songBytes = fs::file_size(work.path / "song.mp3", ec);
    if (ec) {
        error = (work.path / "song.mp3").string() + ": cannot be read back (" + ec.message() + ")";
        return fail(ImportFault::Unwritable);
    }
    if (songBytes > kLargestSong) {
        error = TooLargeToPlay(req.file, "the song as MP3 is " + Megabytes(double(songBytes)));
        return fail(ImportFault::NotASong);
    }
    SceneCfg cfg = MakeSceneCfg(result.name, result.title, chart, durationOf);
    if (!WriteText(work.path / "level.json", engine::WriteFields(cfg).dump(2) + "\n", error)) return fail(ImportFault::Unwritable);
    if (!WriteText(work.path / "scene.json", MakeSceneText(chart), error)) return fail(ImportFault::Unwritable);
    nlohmann::ordered_json found = {
        {"source", fs::absolute(req.file).string()},
        {"format", info.format},
        {"seconds", std::round(analysis.seconds * 1000) / 1000},
        {"bpm", std::round(chart.bpm * 100) / 100},
        {"easySpacing", std::round(chart.easySpacing * 1000) / 1000},
        {"songBytes", uint64_t(songBytes)},
        {"beats", nlohmann::ordered_json::array()},
        {"tempo", nlohmann::ordered_json::array()},
        {"quiet", nlohmann::ordered_json::array()},
    };
    for (const auto& [t, bpm] : chart.tempo) found["tempo"].push_back({std::round(t * 1000) / 1000, std::round(bpm * 10) / 10});
    for (double b : analysis.beats) found["beats"].push_back(std::round(b * 1000) / 1000);
    for (const auto& [a, b] : chart.quiet) found["quiet"].push_back({std::round(a * 100) / 100, std::round(b * 100) / 100});
    if (!WriteText(work.path / "import.json", found.dump() + "\n", error)) return fail(ImportFault::Unwritable);

    report(0.98, "saving");
    if (stopped()) return fail(ImportFault::Stopped);
    std::string moveFailure;
    switch (MoveIntoPlace(work.path, target, req.replace, moveFailure)) {
        case Placed::New: work.keep = true; break;
        case Placed::Swapped: break;  // the old level is in the work folder now, removed with it
        case Placed::Exists:
            error = AlreadyThere(result.name, target);
            return fail(ImportFault::Name);
        case Placed::Failed:
            error = target.string() + ": cannot be written (" + moveFailure + ")";
            return fail(ImportFault::Unwritable);
    }
    work.Remove();
    result.folder = target.string();
    report(1, "done");
    return true;
}

}  // namespace songimport

namespace songimport {

const ImportModule& LinkedModule() {
    // Built on the first call and shared by later ones; it carries the module version and the two
    // entry points as function pointers.
    static const ImportModule module{kImportModuleVersion, &ImportSong, &NameFromFile};
    return module;
}

}  // namespace songimport
