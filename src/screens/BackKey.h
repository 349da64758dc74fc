#pragma once
// The back key of screens and popups (the phone's back button; Escape on a desktop). A press is seen
// going down and acted on at the next frame in which the key is still held, as on the phone.
#include "platform/Input.h"

struct BackKey {
    bool pressed = false;  // seen going down, not yet acted on

    // Called once a frame; true in the frame the back action is to run.
    bool Step() {
        if (!pressed) {
            pressed = engine::Input::GetKeyDown(engine::KeyCode::Escape);
            return false;
        }
        if (!engine::Input::GetKey(engine::KeyCode::Escape)) return false;
        pressed = false;
        return true;
    }
};
