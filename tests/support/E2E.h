#pragma once
// What the end-to-end tests share: a scratch folder per test, running the real binary with its output
// kept, and reading back the trace and the stored progress it left.
#include "platform/PlayerPrefs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testsupport::TempDir;

struct RunResult {
    int rc = -1;
    std::string out, err;
};

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs cadencerun with `args` (a shell word list), keeping its standard output and error in `dir`.
inline RunResult Cadence(const std::string& args, const fs::path& dir) {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string cmd = std::string(CADENCE_BINARY) + " " + args + " >" + out.string() + " 2>" + err.string();
    RunResult r;
    int status = std::system(cmd.c_str());
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

// The trace's events in order, all of them or those of one name. Lines that are no JSON object are
// skipped: a run killed mid-line leaves a torn last line.
inline std::vector<Json> TraceEvents(const fs::path& file, const std::string& name = "") {
    std::vector<Json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        Json j = Json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) continue;
        if (name.empty() || j.value("event", "") == name) out.push_back(std::move(j));
    }
    return out;
}

// The progress the binary left in its data directory, read the way the game reads it.
inline Json StoredProgress(const fs::path& dataDir) {
    engine::PlayerPrefs::Open(dataDir.string());
    std::string text = engine::PlayerPrefs::GetString("userDataKey");
    engine::PlayerPrefs::Close();
    return Json::parse(text, nullptr, false);
}

inline void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A valid Standard MIDI File whose one track, named Easy, has no notes.
inline std::string EmptyEasyChart() {
    const std::string name = "Easy";
    const std::string track = std::string("\x00\xff\x03", 3) + char(name.size()) + name + std::string("\x00\xff\x2f\x00", 4);
    std::string out = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0", 14) + "MTrk";
    out += std::string("\x00\x00\x00", 3) + char(track.size());
    return out + track;
}

}  // namespace e2e
