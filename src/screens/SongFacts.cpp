#include "screens/SongFacts.h"

#include "data/PlayerLibrary.h"
#include "platform/Log.h"
#include "platform/audio/AudioClip.h"
#include "song/ContentReader.h"
#include "song/PlaybackManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

std::map<std::string, SongFacts>& Known() {
    static std::map<std::string, SongFacts> known;
    return known;
}

// A song or a chart is a few megabytes at most; anything far bigger is not one of ours.
constexpr std::uintmax_t kMaxContentBytes = 64u << 20;

bool ReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = path + " is not a file";
        return false;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxContentBytes) {
        error = path + (ec ? ": " + ec.message() : std::string(" is too big to be a song"));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out.resize(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()))) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

SongFacts Read(const std::string& level) {
    SongFacts f;
    std::string chartFile, songFile, findings;
    if (PlayerLibrary::ContentFiles(level, chartFile, songFile)) {
        findings = (fs::path(chartFile).parent_path() / "import.json").string();
    } else {
        chartFile = SongFacts::LocalContentFile(level, ".bin");
        songFile = SongFacts::LocalContentFile(level, ".mp3");
    }
    if (chartFile.empty() || songFile.empty()) return f;  // on a server: nothing to read yet
    std::vector<uint8_t> bytes;
    Chart chart;
    if (!ReadFile(chartFile, bytes, f.problem) || !ReadChart(bytes, "", chart, f.problem)) return f;
    f.bpm = chart.tempo;
    std::string tempoProblem;
    f.tempos = TempoRange::OfFindings(findings, tempoProblem);
    if (!tempoProblem.empty()) engine::Debug::LogWarning("song card for " + level + ": " + tempoProblem + "; the card shows the chart's tempo");
    if (!chart.notes.empty()) f.firstNote = chart.notes.front().time;
    for (const std::string& track : chart.trackNames) {
        NoteTab tab;
        if (!track.empty() && ParseNoteTab(track, tab)) {
            bool seen = false;
            for (NoteTab t : f.tabs) seen = seen || t == tab;
            if (!seen) f.tabs.push_back(tab);
        }
    }
    std::sort(f.tabs.begin(), f.tabs.end());
    if (f.tabs.empty()) f.tabs.push_back(NoteTab::Easy);
    if (!ReadFile(songFile, bytes, f.problem)) return f;
    std::string error;
    auto clip = engine::AudioClip::FromMp3(bytes, error);
    if (!clip) {
        f.problem = songFile + ": " + error;
        return f;
    }
    f.lengthSeconds = clip->length();
    f.songFile = songFile;
    f.known = true;
    return f;
}

}  // namespace

const SongFacts& SongFacts::Of(const std::string& levelName) {
    auto& known = Known();
    auto it = known.find(levelName);
    if (it == known.end()) {
        it = known.emplace(levelName, Read(levelName)).first;
        if (!it->second.problem.empty()) engine::Debug::LogWarning("song card for " + levelName + ": " + it->second.problem);
    }
    return it->second;
}

void SongFacts::Forget() { Known().clear(); }

std::string SongFacts::Line() const {
    if (!known) return "";
    const long total = std::lround(lengthSeconds);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ld:%02ld  \u00B7  %s", total / 60, total % 60, tempos.Text(bpm).c_str());
    return buf;
}

const char* SongFacts::TabTitle(NoteTab tab) { return DifficultyName(tab); }

std::string SongFacts::LocalContentFile(const std::string& levelName, const char* extension) {
    const std::string& prefix = PlaybackManager::content.prefixUrl;
    const std::string scheme = "file://";
    if (prefix.compare(0, scheme.size(), scheme) != 0) return "";
    const std::string url = PlaybackManager::BuildUrl(prefix, levelName, extension);
    std::string path = url.substr(scheme.size());
    // Percent-escapes of the address stand for the bytes of the path.
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(path[i]);
        }
    }
    return out;
}
