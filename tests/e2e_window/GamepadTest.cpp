// The window's gamepad through SDL's game-controller API, with an SDL virtual controller standing in for
// a real one: plugging in is picked up, buttons and the left stick reach the frame (a press and release
// between two frames showing on both), and unplugging lets everything go and says so.
#include "platform/desktop/SdlGamepad.h"

#include <SDL.h>
#include <gtest/gtest.h>

using engine::InputFrame;
using engine::PadButton;
using engine::desktop::SdlGamepad;

namespace {

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
    void TearDown() override {
        if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
        SDL_Quit();
    }
    // The controller's events so far, handed to the gamepad, then one frame of its state.
    InputFrame Frame() {
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) pad_.Handle(e);
        InputFrame f;
        pad_.Poll(f);
        return f;
    }
    void PlugIn() {
        device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(device_);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    }
    void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }

    SdlGamepad pad_;
    int device_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

}  // namespace

TEST_F(GamepadTest, PluggedInPlayedAndUnplugged) {
    EXPECT_FALSE(Frame().padConnected);
    PlugIn();
    InputFrame f = Frame();
    ASSERT_TRUE(f.padConnected) << "the virtual controller was not picked up";

    Button(SDL_CONTROLLER_BUTTON_A, true);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    f = Frame();
    EXPECT_EQ(f.pad, std::set<PadButton>{PadButton::A});
    EXPECT_EQ(f.stickX, -1.0f);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed away: up
    EXPECT_EQ(Frame().stickY, 1.0f);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, 0);

    // A tap of Start between two frames: held on one, let go on the next.
    Button(SDL_CONTROLLER_BUTTON_A, false);
    SDL_GameControllerUpdate();
    Button(SDL_CONTROLLER_BUTTON_START, true);
    SDL_GameControllerUpdate();
    Button(SDL_CONTROLLER_BUTTON_START, false);
    EXPECT_EQ(Frame().pad, std::set<PadButton>{PadButton::Start});
    EXPECT_TRUE(Frame().pad.empty());

    // Unplugged with the D-pad held: nothing stays held.
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_EQ(Frame().pad, std::set<PadButton>{PadButton::DpadLeft});
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(device_);
    device_ = -1;
    f = Frame();
    EXPECT_FALSE(f.padConnected);
    EXPECT_TRUE(f.pad.empty());
    EXPECT_EQ(f.stickX, 0.0f);
    EXPECT_EQ(f.stickY, 0.0f);
}
