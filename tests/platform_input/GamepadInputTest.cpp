// The gamepad as the game reads it: its buttons and stick stand in for keys (with a dead zone), an
// unplugged pad presses pause once, and recorded input files carry the pad's state both ways.
#include "platform/Input.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using engine::Input;
using engine::InputFrame;
using engine::KeyCode;
using engine::PadButton;

namespace {

InputFrame Pad(std::set<PadButton> buttons, float stick = 0, bool connected = true, float stickY = 0) {
    InputFrame f;
    f.pad = std::move(buttons);
    f.stickX = stick;
    f.stickY = stickY;
    f.padConnected = connected;
    return f;
}

}  // namespace

TEST(GamepadInput, ButtonsAndStickHoldTheKeysTheGameReads) {
    const struct {
        InputFrame frame;
        KeyCode key;
        bool held;
    } cases[] = {
        {Pad({PadButton::DpadLeft}), KeyCode::LeftArrow, true},
        {Pad({PadButton::DpadRight}), KeyCode::RightArrow, true},
        {Pad({PadButton::DpadUp}), KeyCode::UpArrow, true},
        {Pad({PadButton::DpadDown}), KeyCode::DownArrow, true},
        {Pad({PadButton::A}), KeyCode::Return, true},
        {Pad({PadButton::B}), KeyCode::Escape, true},
        {Pad({PadButton::Start}), KeyCode::P, true},
        {Pad({PadButton::Start}), KeyCode::Escape, false},
        {Pad({}, -0.6f), KeyCode::LeftArrow, true},
        {Pad({}, 0.6f), KeyCode::RightArrow, true},
        // Inside the dead zone a resting stick's drift steers nowhere.
        {Pad({}, -0.3f), KeyCode::LeftArrow, false},
        {Pad({}, 0.3f), KeyCode::RightArrow, false},
        {Pad({}, 0.6f), KeyCode::LeftArrow, false},
        // Up and down, for the menus.
        {Pad({}, 0, true, 0.6f), KeyCode::UpArrow, true},
        {Pad({}, 0, true, -0.6f), KeyCode::DownArrow, true},
        {Pad({}, 0, true, 0.3f), KeyCode::UpArrow, false},
        {Pad({}, 0, true, -0.6f), KeyCode::UpArrow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(engine::KeyCodeName(c.key)) + " stick " + std::to_string(c.frame.stickX) + " " +
                     std::to_string(c.frame.stickY));
        Input::SetStateForTest(Pad({}), c.frame);
        EXPECT_EQ(Input::GetKey(c.key), c.held);
        EXPECT_EQ(Input::GetKeyDown(c.key), c.held);
        Input::SetStateForTest(c.frame, Pad({}));
        EXPECT_EQ(Input::GetKeyUp(c.key), c.held);
    }
    Input::Reset();
}

TEST(GamepadInput, UnpluggingPressesPauseForOneFrame) {
    auto source = std::make_shared<engine::ScriptedInputSource>();
    std::string error;
    // Plugged in while Left is held on the D-pad, then pulled out.
    ASSERT_TRUE(source->LoadFromString("{\"frame\":1,\"padConnected\":true,\"pad\":[\"DpadLeft\"]}\n"
                                       "{\"frame\":3,\"padConnected\":false,\"pad\":[]}\n",
                                       "pad.jsonl", error))
        << error;
    Input::Reset();
    Input::SetSource(source);
    std::string seen;
    for (int f = 0; f < 6; ++f) {
        Input::BeginFrame(f);
        seen += Input::GetKeyDown(KeyCode::P) ? 'D' : Input::GetKeyUp(KeyCode::P) ? 'U' : Input::GetKey(KeyCode::P) ? 'H' : '.';
        seen += Input::GetKey(KeyCode::LeftArrow) ? '<' : ' ';
    }
    EXPECT_EQ(seen, ". .<.<D U . ");
    Input::Reset();
}

TEST(GamepadInput, RecordingsCarryThePadAndReadBack) {
    const testsupport::TempDir tmp("cadence-pad");
    const std::string path = (tmp / "rec.jsonl").string();
    auto recorder = std::make_shared<engine::InputRecorder>();
    std::string error;
    ASSERT_TRUE(recorder->Open(path, error)) << error;
    const InputFrame frames[] = {InputFrame{}, Pad({}), Pad({PadButton::A, PadButton::DpadRight}, 0.5f), Pad({}, -1.0f, true, 1.0f),
                                 Pad({}, -1.0f, false, 1.0f)};
    for (int f = 0; f < int(std::size(frames)); ++f) recorder->Record(f, frames[f]);
    ASSERT_TRUE(recorder->Close(&error)) << error;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text,
              "{\"frame\":1,\"padConnected\":true}\n"
              "{\"frame\":2,\"pad\":[\"A\",\"DpadRight\"],\"stick\":0.5}\n"
              "{\"frame\":3,\"pad\":[],\"stick\":-1.0,\"stickY\":1.0}\n"
              "{\"frame\":4,\"padConnected\":false}\n");

    engine::ScriptedInputSource source;
    ASSERT_TRUE(source.Load(path, error)) << error;
    for (int f = 0; f < int(std::size(frames)); ++f) {
        InputFrame next;
        source.Poll(next, f);
        EXPECT_EQ(next, frames[f]) << "frame " << f;
    }

    const std::pair<const char*, const char*> bad[] = {
        {"{\"frame\":1,\"pad\":\"A\"}", "p.jsonl:1: \"pad\" must be a list of gamepad button names"},
        {"{\"frame\":1,\"pad\":[\"X\"]}", "p.jsonl:1: unknown gamepad button \"X\""},
        {"{\"frame\":1,\"stick\":1.5}", "p.jsonl:1: \"stick\" must be a number from -1 to 1"},
        {"{\"frame\":1,\"stick\":\"left\"}", "p.jsonl:1: \"stick\" must be a number from -1 to 1"},
        {"{\"frame\":1,\"stickY\":-2}", "p.jsonl:1: \"stickY\" must be a number from -1 to 1"},
        {"{\"frame\":1,\"padConnected\":1}", "p.jsonl:1: \"padConnected\" must be true or false"},
    };
    for (const auto& [line, message] : bad) {
        engine::ScriptedInputSource s;
        EXPECT_FALSE(s.LoadFromString(line, "p.jsonl", error)) << line;
        EXPECT_EQ(error, message);
    }
}
