#pragma once
// What the game logs while the object lives: every line with its type, and the errors (errors and
// exceptions) apart. Lines may come from any thread.
#include "platform/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    struct Line {
        engine::LogType type;
        std::string text;
    };

    LogCapture() {
        id_ = engine::Debug::AddListener([this](const std::string& m, const std::string&, engine::LogType t) {
            std::lock_guard<std::mutex> l(m_);
            lines_.push_back({t, m});
            if (t == engine::LogType::Error || t == engine::LogType::Exception) errors.push_back(m);
        });
    }
    ~LogCapture() { engine::Debug::RemoveListener(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far, in order.
    std::vector<Line> Lines() const {
        std::lock_guard<std::mutex> l(m_);
        return lines_;
    }
    // Whether any line logged holds `part`.
    bool Has(const std::string& part) const {
        for (const auto& line : Lines())
            if (line.text.find(part) != std::string::npos) return true;
        return false;
    }
    // The errors, one a line (for a failure message).
    std::string all() const {
        std::lock_guard<std::mutex> l(m_);
        std::string s;
        for (const auto& e : errors) s += e + "\n";
        return s;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(m_);
        lines_.clear();
        errors.clear();
    }

    // Read on the test's thread once what logs them is done.
    std::vector<std::string> errors;

private:
    int id_ = 0;
    mutable std::mutex m_;
    std::vector<Line> lines_;
};

}  // namespace testsupport
