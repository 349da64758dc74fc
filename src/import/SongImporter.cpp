/*
 * Turns one audio file into a level folder in the player's library. The level name is checked
 * first, then a single decoding pass feeds the beat analysis and, where needed, the MP3 encoder.
 * The analysis becomes a chart, which is read back as a check and written with the song, the level
 * settings, the scene and a record of the findings into a working folder. That folder is finally
 * renamed into place, and a guard object deletes it if the import stops earlier. Failures give
 * both a fault code and a message.
 */
#include "import/SongImporter.h"

#include "import/ImportModule.h"

#include "data/PlayerLibrary.h"
#include "import/BeatTracker.h"
#include "import/ChartWriter.h"
#include "import/Mp3Encoder.h"
#include "import/SongDecoder.h"
#include "platform/Serialize.h"
#include "song/ContentReader.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace songimport {

namespace {
// Music with a pulse repeats at its beat by 0.25 and more (the shipped songs, click tracks); noise by
// about 0.02 and a drone not at all.
constexpr double kLeastBeatClarity = 0.1;

// Removes the import's working folder unless the import got to the end.
struct WorkFolder {
    // An empty path disarms the guard.
    fs::path path;
    bool keep = false;
    ~WorkFolder() {
        if (keep || path.empty()) return;
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

bool WriteFile(const fs::path& p, const void* data, size_t size, std::string& error) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a full disk shows up here and not after success was reported.
    if (out) out.close();
    if (!out) {
        error = p.string() + ": cannot be written";
        return false;
    }
    return true;
}

bool WriteText(const fs::path& p, const std::string& text, std::string& error) {
    return WriteFile(p, text.data(), text.size(), error);
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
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
        // The counts must match before times are compared, or the index could run past the notes
        // read.
        bool same = read.notes.size() == want.size();
        for (size_t i = 0; same && i < want.size(); ++i) same = std::fabs(read.notes[i].time - want[i]) < 1e-6;
        if (!same) {
            error = std::string("the chart written reads back differently in tab ") + NoteTabName(static_cast<NoteTab>(tab));
            return false;
        }
    }
    return true;
}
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
    // Clears what an earlier import left in the caller's result.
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
    // Checked before decoding, so a taken name costs no waiting.
    if (fs::exists(target, ec) && !req.replace) {
        error = "your song library already has a level \"" + result.name + "\" (" + target.string() +
                "); choose another name with --name, or replace it with --replace";
        return fail(ImportFault::Name);
    }

    SongDecoder decoder;
    bool unopened = false;
    // A path that cannot be opened and a file that cannot be decoded give different faults, hence
    // the extra flag.
    if (!decoder.Open(req.file, error, &unopened)) return fail(unopened ? ImportFault::Unreadable : ImportFault::NotASong);
    const SongInfo info = decoder.info();
    result.format = info.format;
    // An announced length lets a short song be refused before decoding; one that announces none
    // (-1) is measured after the pass.
    if (info.frames >= 0 && double(info.frames) / info.sampleRate < kShortestSongSeconds) {
        error = req.file + ": the song lasts " + Seconds(double(info.frames) / info.sampleRate) + "; a level needs at least " +
                Seconds(kShortestSongSeconds);
        return fail(ImportFault::NotASong);
    }

    fs::create_directories(root, ec);
    // Also catches a plain file standing where the library folder belongs.
    if (ec || !fs::is_directory(root, ec)) {
        error = "your song library " + root.string() + " cannot be written (" +
                (ec ? ec.message() : std::string("it is not a folder")) + ")";
        return fail(ImportFault::Unwritable);
    }
    WorkFolder work;
    // Placed inside the library so that the final rename stays beside the target. The process id
    // keeps two imports running at once apart, and whatever an earlier process with the same id
    // left is cleared next.
    work.path = root / (".import-" + result.name + "-" + std::to_string(::getpid()));
    fs::remove_all(work.path, ec);
    if (!fs::create_directory(work.path, ec) || ec) {
        error = "your song library " + root.string() + " cannot be written (" + ec.message() + ")";
        // This import did not create the folder, so the guard must not delete it.
        work.path.clear();
        return fail(ImportFault::Unwritable);
    }

    // One pass over the song: the analysis hears it in mono while the encoder (for a song that is no
    // MP3 yet) takes it as it is.
    Mp3Encoder encoder;
    // An MP3 is copied unchanged later, which avoids a second lossy encoding.
    const bool encode = !info.isMp3;
    if (encode && !encoder.Open((work.path / "song.mp3").string(), info.sampleRate, info.channels, error))
        return fail(ImportFault::Unwritable);
    BeatTracker tracker(info.sampleRate);
    std::vector<float> block, mono;
    const int64_t blockFrames = 16384;
    int64_t done = 0;
    report(0, "reading");
    while (true) {
        const int64_t got = decoder.Read(block, blockFrames, error);
        if (got < 0) {
            error = req.file + ": " + error;
            return fail(ImportFault::NotASong);
        }
        if (got == 0) break;
        mono.resize(size_t(got));
        // Averaging instead of summing keeps the mono signal within the range of its channels:
        // stereo samples 0.5 and -0.1 give 0.2.
        for (int64_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c) sum += block[size_t(i * info.channels + c)];
            mono[size_t(i)] = sum / float(info.channels);
        }
        tracker.Feed(mono.data(), mono.size());
        if (encode && !encoder.Write(block.data(), size_t(got), error)) return fail(ImportFault::Unwritable);
        done += got;
        // The pass takes the first 0.9 of the progress, so half the song reports 0.45. The min
        // holds it there when more frames arrive than were announced.
        if (info.frames > 0) report(0.9 * std::min(1.0, double(done) / double(info.frames)), "analysing");
    }
    // The encoder has to finish before the folder is moved, so that the level gets a completed
    // song.
    if (encode && !encoder.Finish(error)) return fail(ImportFault::Unwritable);
    SongAnalysis analysis = tracker.Finish();
    result.seconds = analysis.seconds;
    // The measured length decides here, for files that announced none or a wrong one.
    if (analysis.seconds < kShortestSongSeconds) {
        error = req.file + ": the song lasts " + Seconds(analysis.seconds) + "; a level needs at least " +
                Seconds(kShortestSongSeconds);
        return fail(ImportFault::NotASong);
    }
    float loudest = 0;
    for (float v : analysis.loudness) loudest = std::max(loudest, v);
    // A peak below 0.0001 over the loudness values counts as silence.
    if (loudest < 1e-4f) {
        error = req.file + ": the song is silent; there is nothing to lay a course on";
        return fail(ImportFault::NotASong);
    }
    report(0.92, "charting");
    ImportChart chart = MakeChart(analysis);
    // A clear pulse alone is not enough: a song with 7 entries in tab 1 is refused, one with 8
    // passes.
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
        fs::copy_file(req.file, work.path / "song.mp3", fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = (work.path / "song.mp3").string() + ": cannot be written (" + ec.message() + ")";
            return fail(ImportFault::Unwritable);
        }
        result.songCopied = true;
    }
    SceneCfg cfg = MakeSceneCfg(result.name, result.title, chart, durationOf);
    if (!WriteText(work.path / "level.json", engine::WriteFields(cfg).dump(2) + "\n", error)) return fail(ImportFault::Unwritable);
    if (!WriteText(work.path / "scene.json", MakeSceneText(chart), error)) return fail(ImportFault::Unwritable);
    // Figures are rounded to keep the record readable: a beat at 12.34567 s is stored as 12.346.
    // ordered_json keeps the members in the order given here.
    nlohmann::ordered_json found = {
        {"source", fs::absolute(req.file).string()},
        {"format", info.format},
        {"seconds", std::round(analysis.seconds * 1000) / 1000},
        {"bpm", std::round(chart.bpm * 100) / 100},
        {"easySpacing", std::round(chart.easySpacing * 1000) / 1000},
        {"beats", nlohmann::ordered_json::array()},
        {"quiet", nlohmann::ordered_json::array()},
    };
    for (double b : analysis.beats) found["beats"].push_back(std::round(b * 1000) / 1000);
    // Pushed onto an array, the braced pair becomes an inner array of two numbers.
    for (const auto& [a, b] : chart.quiet) found["quiet"].push_back({std::round(a * 100) / 100, std::round(b * 100) / 100});
    if (!WriteText(work.path / "import.json", found.dump() + "\n", error)) return fail(ImportFault::Unwritable);

    // Into place: a level replaced is moved aside first and only removed once the new one stands.
    report(0.98, "saving");
    const fs::path old = root / (".replaced-" + result.name + "-" + std::to_string(::getpid()));
    bool movedOld = false;
    if (fs::exists(target, ec)) {
        fs::rename(target, old, ec);
        if (ec) {
            error = target.string() + ": cannot be replaced (" + ec.message() + ")";
            return fail(ImportFault::Unwritable);
        }
        movedOld = true;
    }
    fs::rename(work.path, target, ec);
    if (ec) {
        error = target.string() + ": cannot be written (" + ec.message() + ")";
        // The message is built first, because putting the old level back overwrites ec.
        if (movedOld) fs::rename(old, target, ec);
        return fail(ImportFault::Unwritable);
    }
    work.keep = true;
    // A failure to delete the old copy is ignored, as the new level already stands.
    if (movedOld) fs::remove_all(old, ec);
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
