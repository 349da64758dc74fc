#pragma once
// Shared set-up for the object-model tests: a clean world and clock per test, the log captured, and a
// component that writes down every hook it receives so a test can assert on the exact order.
#include "platform/FrameLoop.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace core_test {

inline std::vector<std::string>& Events() {
    static std::vector<std::string> e;
    return e;
}

// Records "label:Hook" for every hook. `label` defaults to the object's name when empty.
class HookProbe : public engine::Component {
public:
    std::string label;
    int updates = 0;
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        ++updates;
        Note("Update");
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    static void DeclareFields(engine::FieldList<HookProbe>& f) { f("label", &HookProbe::label); }

protected:
    void Note(const char* hook) { Events().push_back((label.empty() ? name() : label) + ":" + hook); }
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::World::Get().Reset();
        engine::Time::Reset();
        engine::Time::SetRealtimeClock([this] { return fakeClock_; });
        Events().clear();
        log_.Clear();  // the test's own errors, not the set-up's
    }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::World::Get().sceneBuilder = nullptr;
        engine::Time::SetRealtimeClock(nullptr);
        engine::Time::Reset();
        if (!tempDir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(tempDir_, ec);
            engine::Resources::SetSearchRoots({});
        }
    }

    // One frame of `seconds` of real time (the fake real-time clock moves with it).
    void Step(double seconds = 1.0 / 60) {
        fakeClock_ += seconds;
        engine::FrameLoop(seconds).Step();
    }

    // An assets folder of our own, set as the only search root.
    const std::string& AssetsDir() {
        if (tempDir_.empty()) {
            tempDir_ = testsupport::MakeTempDir("cadence-core").string();
            engine::Resources::SetSearchRoots({tempDir_});
        }
        return tempDir_;
    }
    void WriteAsset(const std::string& rel, const std::string& text) {
        auto p = std::filesystem::path(AssetsDir()) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
        engine::Resources::ClearCache();
    }

    bool ErrorContains(const std::string& a, const std::string& b = {}) const {
        for (const auto& e : errors_)
            if (e.find(a) != std::string::npos && e.find(b) != std::string::npos) return true;
        return false;
    }
    std::string AllErrors() const { return log_.all(); }

    testsupport::LogCapture log_;
    std::vector<std::string>& errors_ = log_.errors;
    double fakeClock_ = 0;

private:
    std::string tempDir_;
};

inline std::vector<std::string> Only(const std::string& label) {
    std::vector<std::string> out;
    for (const auto& e : Events())
        if (e.rfind(label + ":", 0) == 0) out.push_back(e.substr(label.size() + 1));
    return out;
}

}  // namespace core_test
