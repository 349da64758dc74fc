#pragma once
// The player's mouse, finger and keyboard as the game's input: SDL events update a held state that
// Poll hands to the engine each frame. Every change of a button or key is shown for at least one frame:
// a press and its release that arrive between two frames (a quick click, a touchpad's tap) show as held
// this frame and released the next, so the game sees the press. Each press keeps the time it happened
// (InputFrame's leads): the X server's own time of the press where the window runs on X (SDL stamps its
// events only when it reads them, once a frame), SDL's event time elsewhere. Positions arrive in window pixels (origin top-left) and leave
// in the game's screen pixels: the viewport the picture is drawn in, origin bottom-left.
#include "platform/Input.h"
#include "platform/desktop/SdlGamepad.h"

#include <deque>
#include <map>

union SDL_Event;

namespace engine::desktop {

// Where the game picture sits in the window, in window pixels from the top-left corner.
struct Viewport {
    int x = 0, y = 0, width = 1, height = 1;
    bool operator==(const Viewport&) const = default;
};

// The largest rectangle of the given aspect (width / height) centred in a window; bars fill the rest.
Viewport FitViewport(int windowWidth, int windowHeight, float aspect);
// A window point (top-left origin, y down) as a game screen point (viewport's bottom-left origin, y up).
glm::vec2 WindowToScreen(const Viewport& vp, float windowX, float windowY);
// The X server's time (ms) of the button or key event that a window-system event carries; false for
// any other event, or when the window does not run on X.
bool ServerTimeOfPress(const SDL_Event& e, uint32_t& ms);
// SDL's key code for one of ours, KeyCode::None for keys the game has no name for.
KeyCode KeyFromSdl(int sdlKeycode);

class SdlInputSource : public InputSource {
public:
    // Asks SDL for the window system's own events beside its own when the video is running, for the
    // time of each press.
    SdlInputSource();
    // `pixelScale`: drawable pixels per window unit (above 1 on high-density displays).
    void Handle(const SDL_Event& e, const Viewport& vp, float pixelScale);
    // Nothing held (focus went elsewhere: the release would never arrive).
    void ReleaseAll();
    // Pointer events stop reaching the game while another layer (the console) has the mouse.
    void SetPointerBlocked(bool blocked) { pointerBlocked_ = blocked; }
    void SetKeysBlocked(bool blocked) { keysBlocked_ = blocked; }
    void Poll(InputFrame& next, int frameIndex) override;

private:
    // A change of a held state and when it happened (Time's realtime clock; the press's lead is
    // measured from it when it is shown).
    struct Step {
        bool held = false;
        double at = 0;
    };
    void SetPointerHeld(bool held, double at);
    void SetKeyHeld(KeyCode key, bool held, double at);
    // When the event happened on Time's realtime clock.
    double EventTime(const SDL_Event& e);

    InputFrame state_;  // position and wheel as the events left them; the held states as last shown
    // Held states that came since the last Poll and are still to be shown, one a frame, in order.
    std::deque<Step> pointerSteps_;
    std::map<KeyCode, std::deque<Step>> keySteps_;
    // The X server's time (ms) of the press or release whose SDL event comes next.
    bool haveServerTime_ = false;
    uint32_t serverTime_ = 0;
    SdlGamepad pad_;
    long long finger_ = -1;  // the touch that acts as the pointer
    bool pointerBlocked_ = false;
    bool keysBlocked_ = false;
};

}  // namespace engine::desktop
