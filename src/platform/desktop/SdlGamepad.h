#pragma once
// A gamepad through SDL's game-controller API, as part of the window's input: the first controller
// plugged in plays (one plugged in later is picked up when none is), its buttons and left stick go
// into the frame's pad state (platform/Input.h says what the game makes of them), and its going away
// shows as padConnected turning false, which pauses a game.
#include "platform/Input.h"

#include <deque>
#include <map>

union SDL_Event;
typedef struct _SDL_GameController SDL_GameController;

namespace engine::desktop {

// SDL's button for one of ours, PadButton::Count for buttons the game does not use.
PadButton PadButtonFromSdl(int sdlButton);
// An SDL axis value (-32768..32767) as a lean of -1..1, in hundredths so recordings read well.
float StickFromSdl(int value);

class SdlGamepad {
public:
    SdlGamepad() = default;
    ~SdlGamepad();
    SdlGamepad(const SdlGamepad&) = delete;
    SdlGamepad& operator=(const SdlGamepad&) = delete;

    // Takes the controller events (plugged in, unplugged, buttons, the left stick); false for others.
    bool Handle(const SDL_Event& e);
    // Writes this frame's pad state into `next`: one change of each button a frame, as the keys do, so a
    // press and release between two frames shows on both.
    void Poll(InputFrame& next);
    bool connected() const { return controller_ != nullptr; }

private:
    void Open(int deviceIndex);
    void Close();
    void SetHeld(PadButton button, bool held);

    SDL_GameController* controller_ = nullptr;
    int instance_ = -1;  // SDL's joystick instance id of the open controller
    std::set<PadButton> held_;
    std::map<PadButton, std::deque<bool>> steps_;
    float stickX_ = 0, stickY_ = 0;
};

}  // namespace engine::desktop
