#include "platform/desktop/SdlInput.h"

#include "platform/Time.h"

#include <SDL.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace engine::desktop {

// Finds the largest centred rectangle of the given aspect inside the window. With 1920x1080 and an
// aspect of 4/3, the window is wider than asked, so the height stays 1080, the width becomes 1440
// and x is 240.
Viewport FitViewport(int ww, int wh, float aspect) {
    ww = std::max(ww, 1);
    wh = std::max(wh, 1);
    // Written as a negation so that NaN, like zero or a negative aspect, gives the whole window.
    if (!(aspect > 0)) return {0, 0, ww, wh};
    Viewport v;
    if (float(ww) / float(wh) > aspect) {
        v.height = wh;
        v.width = std::max(1, int(std::lround(float(wh) * aspect)));
    } else {
        v.width = ww;
        v.height = std::max(1, int(std::lround(float(ww) / aspect)));
    }
    // An odd leftover pixel goes to the right or bottom margin.
    v.x = (ww - v.width) / 2;
    v.y = (wh - v.height) / 2;
    return v;
}

glm::vec2 WindowToScreen(const Viewport& vp, float wx, float wy) {
    // Window y grows downwards and screen y upwards from the viewport's bottom edge. With vp.y 60
    // and height 600, a window y of 100 becomes 560. Points in the margins fall outside the
    // viewport's range and are not clamped.
    return {wx - float(vp.x), float(vp.y + vp.height) - wy};
}

KeyCode KeyFromSdl(int k) {
    // The range arithmetic here and below needs the letters, digits and function keys to be
    // consecutive in KeyCode, as they are in SDL.
    if (k >= SDLK_a && k <= SDLK_z) return KeyCode(int(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return KeyCode(int(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_AC_BACK: return KeyCode::Escape;  // a phone's back button
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_BACKQUOTE: return KeyCode::BackQuote;
        case SDLK_MINUS: return KeyCode::Minus;
        case SDLK_EQUALS: return KeyCode::Equals;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        default: return KeyCode::None;
    }
}

SdlInputSource::SdlInputSource() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

namespace {
// The monotonic clock in milliseconds, the X server's clock on this machine (a local server stamps its
// events with CLOCK_MONOTONIC in whole milliseconds).
double MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}
// A press the game reads this long after it happened is not dated by that clock (a remote server).
constexpr double kLongestPlausibleAgeMs = 5000;
}  // namespace

double SdlInputSource::EventTime(const SDL_Event& e) {
    const double now = Time::realtimeSinceStartupAsDouble();
    double ageMs = -1;
    if (haveServerTime_) {
        // The server's time is a whole millisecond counter that wraps at 2^32; the press came within
        // that millisecond (half of it on average).
        const double nowMs = MonotonicMs();
        const auto whole = static_cast<uint64_t>(nowMs);
        const uint32_t age = uint32_t(whole) - serverTime_;
        if (double(age) < kLongestPlausibleAgeMs) ageMs = std::max(0.0, double(age) + (nowMs - double(whole)) - 0.5);
    }
    haveServerTime_ = false;
    if (ageMs < 0 && e.common.timestamp != 0) {
        const Uint32 ticks = SDL_GetTicks();
        ageMs = ticks >= e.common.timestamp ? double(ticks - e.common.timestamp) : 0.0;
        if (ageMs > kLongestPlausibleAgeMs) ageMs = 0;
    }
    return now - std::max(ageMs, 0.0) / 1000.0;
}

void SdlInputSource::Handle(const SDL_Event& e, const Viewport& vp, float scale) {
    if (e.type == SDL_SYSWMEVENT) {
        // X hands its event to SDL's just before SDL's own: keep a press's or release's server time.
        haveServerTime_ = ServerTimeOfPress(e, serverTime_);
        return;
    }
    const double at = EventTime(e);
    if (pad_.Handle(e)) return;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // the finger events say it already
            state_.pointer = WindowToScreen(vp, float(e.motion.x) * scale, float(e.motion.y) * scale);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            state_.pointer = WindowToScreen(vp, float(e.button.x) * scale, float(e.button.y) * scale);
            if (e.type == SDL_MOUSEBUTTONUP) SetPointerHeld(false, at);
            else if (!pointerBlocked_) SetPointerHeld(true, at);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are shares of the window.
            if (e.type == SDL_FINGERDOWN && finger_ < 0 && !pointerBlocked_) finger_ = e.tfinger.fingerId;
            if (e.tfinger.fingerId != finger_) break;
            SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID);
            int ww = 0, wh = 0;
            if (w) SDL_GetWindowSize(w, &ww, &wh);
            state_.pointer = WindowToScreen(vp, e.tfinger.x * float(ww) * scale, e.tfinger.y * float(wh) * scale);
            SetPointerHeld(e.type != SDL_FINGERUP, at);
            if (e.type == SDL_FINGERUP) finger_ = -1;
            break;
        }
        case SDL_MOUSEWHEEL:
            if (e.wheel.which == SDL_TOUCH_MOUSEID || pointerBlocked_) break;
            state_.wheel += float(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const KeyCode k = KeyFromSdl(e.key.keysym.sym);
            if (k == KeyCode::None) break;
            if (e.type == SDL_KEYUP) SetKeyHeld(k, false, at);
            else if (!keysBlocked_) SetKeyHeld(k, true, at);
            break;
        }
        default: break;
    }
}

void SdlInputSource::SetPointerHeld(bool held, double at) {
    const bool last = pointerSteps_.empty() ? state_.pointerHeld : pointerSteps_.back().held;
    if (held != last) pointerSteps_.push_back({held, at});
}

void SdlInputSource::SetKeyHeld(KeyCode key, bool held, double at) {
    auto steps = keySteps_.find(key);
    const bool last = steps == keySteps_.end() ? state_.keys.count(key) != 0 : steps->second.back().held;
    if (held == last) return;
    keySteps_[key].push_back({held, at});
}

void SdlInputSource::ReleaseAll() {
    pointerSteps_.clear();
    keySteps_.clear();
    state_.pointerHeld = false;
    state_.keys.clear();
    finger_ = -1;
}

void SdlInputSource::Poll(InputFrame& next, int) {
    const bool focused = next.focused;  // the front-end's word on the focus (Input::SetWindowFocus)
    const double now = Time::realtimeSinceStartupAsDouble();
    auto lead = [now](const Step& s) { return float(std::max(0.0, now - s.at)); };
    state_.pointerDownLead = 0;
    state_.keyDownLead.clear();
    // One change of each button and key a frame; what came after it waits for the next frame.
    if (!pointerSteps_.empty()) {
        const Step& s = pointerSteps_.front();
        state_.pointerHeld = s.held;
        if (s.held) state_.pointerDownLead = lead(s);
        pointerSteps_.pop_front();
    }
    for (auto it = keySteps_.begin(); it != keySteps_.end();) {
        const Step& s = it->second.front();
        if (s.held) {
            state_.keys.insert(it->first);
            state_.keyDownLead[it->first] = lead(s);
        } else {
            state_.keys.erase(it->first);
        }
        it->second.pop_front();
        it = it->second.empty() ? keySteps_.erase(it) : std::next(it);
    }
    next = state_;
    next.focused = focused;
    pad_.Poll(next);
    state_.wheel = 0;  // turned once, seen once
    state_.pointerDownLead = 0;
    state_.keyDownLead.clear();
}

}  // namespace engine::desktop
