#include "platform/desktop/SdlGamepad.h"

#include "platform/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine::desktop {

PadButton PadButtonFromSdl(int b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
        case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
        case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DpadRight;
        default: return PadButton::Count;
    }
}

float StickFromSdl(int value) {
    const float lean = std::clamp(float(value) / 32767.0f, -1.0f, 1.0f);
    return std::round(lean * 100.0f) / 100.0f;
}

SdlGamepad::~SdlGamepad() { Close(); }

void SdlGamepad::Open(int deviceIndex) {
    if (controller_ || !SDL_IsGameController(deviceIndex)) return;
    controller_ = SDL_GameControllerOpen(deviceIndex);
    if (!controller_) {
        Debug::LogWarning(std::string("Gamepad: cannot open controller: ") + SDL_GetError());
        return;
    }
    instance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
    const char* name = SDL_GameControllerName(controller_);
    Debug::Log(std::string("Gamepad: ") + (name ? name : "a controller") + " plugged in");
}

void SdlGamepad::Close() {
    if (!controller_) return;
    SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    instance_ = -1;
    // What it held is let go with it.
    for (PadButton b : std::set<PadButton>(held_)) SetHeld(b, false);
    stickX_ = 0;
    stickY_ = 0;
}

void SdlGamepad::SetHeld(PadButton button, bool held) {
    auto steps = steps_.find(button);
    const bool last = steps == steps_.end() ? held_.count(button) != 0 : steps->second.back();
    if (held != last) steps_[button].push_back(held);
}

bool SdlGamepad::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: Open(e.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (e.cdevice.which == instance_) {
                Debug::Log("Gamepad: unplugged");
                Close();
                // Another one still plugged in takes over.
                for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) Open(i);
            }
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (e.cbutton.which == instance_) {
                const PadButton b = PadButtonFromSdl(e.cbutton.button);
                if (b != PadButton::Count) SetHeld(b, e.type == SDL_CONTROLLERBUTTONDOWN);
            }
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.which == instance_ && e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stickX_ = StickFromSdl(e.caxis.value);
            // SDL's y grows towards the player; ours is up.
            if (e.caxis.which == instance_ && e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stickY_ = 0.0f - StickFromSdl(e.caxis.value);
            return true;
        default: return false;
    }
}

void SdlGamepad::Poll(InputFrame& next) {
    for (auto it = steps_.begin(); it != steps_.end();) {
        if (it->second.front()) held_.insert(it->first);
        else held_.erase(it->first);
        it->second.pop_front();
        it = it->second.empty() ? steps_.erase(it) : std::next(it);
    }
    next.pad = held_;
    next.stickX = stickX_;
    next.stickY = stickY_;
    next.padConnected = controller_ != nullptr;
}

}  // namespace engine::desktop
