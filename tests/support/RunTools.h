#pragma once
// Running the real binary from a test: start it in the background (or wait for it), read its trace and
// its saved progress. Shared by the end-to-end fault, crash and soak suites.
#include "support/E2E.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace runtools {

namespace fs = std::filesystem;
using Json = nlohmann::json;

using e2e::Slurp;
using e2e::TraceEvents;

using testsupport::MakeTempDir;

// One run of cadencerun in the background; stdout and stderr go to files in `dir`.
class Child {
public:
    Child(std::vector<std::string> args, const fs::path& dir, const std::string& tag = "run") {
        out_ = dir / (tag + ".out");
        err_ = dir / (tag + ".err");
        args.insert(args.begin(), CADENCE_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Child() {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // True once the run has ended (within `limit`); then exitCode/signal say how.
    bool Wait(std::chrono::milliseconds limit) {
        if (done_) return true;
        if (pid_ <= 0) return false;
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                done_ = true;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                return true;
            }
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void Kill(int sig = SIGKILL) {
        if (pid_ > 0 && !done_) ::kill(pid_, sig);
    }
    int exitCode() const { return exitCode_; }
    int signal() const { return signal_; }
    std::string out() const { return Slurp(out_); }
    std::string err() const { return Slurp(err_); }

private:
    pid_t pid_ = -1;
    bool done_ = false;
    int exitCode_ = -1;
    int signal_ = 0;
    fs::path out_, err_;
};

// Waits until `pred` holds or `limit` passes; true when it held.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// The progress text a data directory holds, and whether it is there at all.
inline bool StoredProgressText(const fs::path& dataDir, std::string& text) {
    engine::PlayerPrefs::Open(dataDir.string());
    const bool has = engine::PlayerPrefs::HasKey("userDataKey");
    text = has ? engine::PlayerPrefs::GetString("userDataKey") : std::string();
    engine::PlayerPrefs::Close();
    return has;
}

}  // namespace runtools
