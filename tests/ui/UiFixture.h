#pragma once
// A bare interface for the toolkit's tests: an empty world with an interface root and its pointer
// camera, on a 720 x 1280 screen, and input driven frame by frame.
#include "platform/Input.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui_test {

struct TestInput : engine::InputSource {
    engine::InputFrame next;
    void Poll(engine::InputFrame& f, int) override { f = next; }
};

class UiFixture : public testing::Test {
protected:
    void SetUp() override {
        engine::World::Get().Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        input_ = std::make_shared<TestInput>();
        engine::Input::SetSource(input_);
        system_ = engine::World::Get().AddSystem(engine::FramePhase::Input, [] { engine::Input::BeginFrame(engine::Time::frameCount); });
        engine::Screen::SetSize(720, 1280);
        root_ = engine::GameObject::Create("UIRoot");
        root_->AddComponent<engine::UIRoot>();
        root_->AddComponent<engine::UICamera>();
    }
    void TearDown() override {
        engine::World::Get().RemoveSystem(system_);
        engine::World::Get().Reset();
        engine::Input::Reset();
        engine::Screen::SetSize(720, 1280);
    }
    engine::GameObject* Panel(const std::string& name, int depth) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetParent(root_->transform(), false);
        go->AddComponent<engine::UIPanel>()->depth = depth;
        return go;
    }
    void Frame() { engine::World::Get().Step(1.0 / 60); }

    std::shared_ptr<TestInput> input_;
    int system_ = 0;
    engine::GameObject* root_ = nullptr;
};

}  // namespace ui_test
