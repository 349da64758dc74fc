#pragma once
// A fresh folder of a test's own under the system's temporary directory: named from a stem and a random
// part (so parallel test processes never share one), made at once, and with TempDir removed again with
// the object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

// Makes the folder and returns its path, or an empty path (and a failed expectation) when it cannot.
// The caller owns it; TempDir removes its own.
inline fs::path MakeTempDir(const std::string& stem = "cadence-test") {
    std::string tmpl = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "cannot make a temporary folder from " << tmpl;
        return {};
    }
    return tmpl;
}

class TempDir {
public:
    explicit TempDir(const std::string& stem = "cadence-test") : path_(MakeTempDir(stem)) {}
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

}  // namespace testsupport
