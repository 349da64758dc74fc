#pragma once
// The interface as the player meets it: the shipped start-up scene, its templates and catalogue, a
// pointer and keys driven frame by frame, and the trace captured in memory.
#include "app/ClassWideState.h"
#include "ads/AdsUtils.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "platform/FrameLoop.h"
#include "platform/Input.h"
#include "platform/PlayerPrefs.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/sdk/Firebase.h"
#include "platform/ui/UIRoot.h"
#include "screens/EndScreen.h"
#include "screens/GUIManager.h"
#include "screens/MainScreen.h"
#include "screens/ScreensGameView.h"
#include "screens/PopupMessage.h"
#include "screens/ScreenManager.h"
#include "screens/YesNoPopup.h"
#include "sfx/Sfx.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace screens_test {

using Json = nlohmann::json;

struct TestInput : engine::InputSource {
    engine::InputFrame next;
    void Poll(engine::InputFrame& f, int) override { f = next; }
};

inline void ResetAll() {
    cadence::ResetClassWideState();
    engine::PlayerPrefs::DeleteAll();
    engine::Time::SetTimeScale(1, "test");
}

class ScreensTest : public testing::Test {
protected:
    void SetUp() override {
        GameView::Install(&ScreensGameView::Get());  // what the app installs at start-up
        sfx::InstallClickSound();
        engine::World::Get().Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        ResetAll();
        engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
        engine::Screen::SetSize(720, 1280);
        input_ = std::make_shared<TestInput>();
        engine::Input::SetSource(input_);
        system_ = engine::World::Get().AddSystem(engine::FramePhase::Input, [] { engine::Input::BeginFrame(engine::Time::frameCount); });
        engine::World::Get().sceneBuilder = [](const std::string& n) { return engine::ContentBuilder::LoadSceneFile(n); };
        engine::World::Get().SetBuildScenes({"Start"});
        engine::Trace::CaptureToMemory(true);
        engine::Trace::SetFrameSource([] { return engine::Time::frameCount; });
    }
    void TearDown() override {
        engine::World::Get().RemoveSystem(system_);
        engine::World::Get().Reset();
        engine::World::Get().sceneBuilder = nullptr;
        engine::Trace::CaptureToMemory(false);
        engine::Trace::SetFrameSource(nullptr);
        engine::Input::Reset();
        ResetAll();
        // The start-up scene starts the Firebase stand-in's workers; they are ended with the run.
        engine::sdk::firebase::Reset();
    }

    // A fresh run inside one test: the world, the class-wide values, the loaded templates and the trace.
    void Restart() {
        engine::World::Get().Reset();
        ResetAll();
        engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
        engine::Trace::CaptureToMemory(true);
    }
    // The start-up scene, as the game boots.
    void Boot() {
        engine::World::Get().LoadScene("Start");
        Frame();
    }
    void Frame() { engine::FrameLoop(1.0 / 60).Step(); }
    void Seconds(float s) {
        for (int i = 0, n = static_cast<int>(s * 60 + 0.5f); i < n; ++i) Frame();
    }
    // A tap (press, then release a frame later) at the centre of an object's hit box, in screen pixels.
    void Tap(const engine::GameObject* go) {
        ASSERT_TRUE(go);
        engine::Vector2 px = engine::UIRoot::ScreenPointOf(go);
        ASSERT_EQ(engine::UIRoot::HitTest(px), go) << "something covers " << go->name;
        input_->next.pointer = px;
        input_->next.pointerHeld = true;
        Frame();
        input_->next.pointerHeld = false;
        Frame();
    }
    void BackKey() {
        input_->next.keys = {engine::KeyCode::Escape};
        Frame();
        Frame();
        input_->next.keys.clear();
        Frame();
    }
    static std::vector<Json> Events(const std::string& name) {
        std::vector<Json> out;
        for (const auto& line : engine::Trace::Captured()) {
            Json j = Json::parse(line);
            if (j["event"] == name) out.push_back(j);
        }
        return out;
    }
    static engine::GameObject* Find(engine::GameObject* under, const std::string& path) {
        if (!under) return nullptr;
        engine::Transform* t = under->transform()->Find(path);
        return t ? t->gameObject() : nullptr;
    }
    static GameScreen* Screen(GAME_SCREEN s) { return ScreenManager::instance().GetScreen(s, false); }
    static engine::GameObject* Entry(const std::string& level) {
        GameScreen* m = Screen(GAME_SCREEN::MainScreen);
        return m ? Find(m->gameObject(), "List/Grid/SceneBtn_" + level) : nullptr;
    }

    std::shared_ptr<TestInput> input_;
    int system_ = 0;
};

}  // namespace screens_test
