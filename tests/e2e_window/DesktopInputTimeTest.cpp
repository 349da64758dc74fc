// Each press keeps when it happened, not when the frame read it: the X server's time of the press where
// the window runs on X (SDL stamps its own events only as it reads them, once a frame), SDL's event time
// elsewhere. The events here are made by hand, with times in the past.
#include "platform/Input.h"
#include "platform/Time.h"
#include "platform/desktop/SdlInput.h"

#include <gtest/gtest.h>

#include <time.h>

// Last: the X headers it brings define names (None, Bool) that the others use.
#include <SDL.h>
#include <SDL_syswm.h>

namespace {

using engine::desktop::SdlInputSource;

uint32_t MonotonicMsAgo(double ms) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const double now = double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
    return uint32_t(uint64_t(now - ms));
}

TEST(DesktopInputTimes, APressIsDatedByTheServerOrSdlNotByTheFrame) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    while (SDL_GetTicks() < 100) SDL_Delay(10);  // SDL's clock starts with it: room for stamps in the past
    const engine::desktop::Viewport vp{0, 0, 540, 960};
    struct Case {
        const char* what;
        double serverAgoMs;  // < 0: no window-system event before SDL's
        Uint32 sdlAgoMs;     // SDL's own stamp (0: none)
        double wantLeadMs, within;
    } cases[] = {
        {"the X server's time of a click 25 ms ago", 25, 1, 25, 1.5},
        {"SDL's time of a click 30 ms ago", -1, 30, 30, 1.5},
        {"the server's time wins over SDL's (stamped as it read the event)", 12, 1, 12, 1.5},
        {"a server time from another clock is not believed", 4e6, 7, 7, 1.5},
        {"an event with no time is dated as read", -1, 0, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdlInputSource src;
        SDL_SysWMmsg msg{};
        if (c.serverAgoMs >= 0) {
            SDL_VERSION(&msg.version);
            msg.subsystem = SDL_SYSWM_X11;
            msg.msg.x11.event.type = ButtonPress;
            msg.msg.x11.event.xbutton.time = MonotonicMsAgo(c.serverAgoMs);
            SDL_Event wm{};
            wm.type = SDL_SYSWMEVENT;
            wm.syswm.msg = &msg;
            src.Handle(wm, vp, 1.0f);
        }
        SDL_Event down{};
        down.type = SDL_MOUSEBUTTONDOWN;
        down.button.button = SDL_BUTTON_LEFT;
        down.button.timestamp = c.sdlAgoMs ? SDL_GetTicks() - c.sdlAgoMs : 0;
        src.Handle(down, vp, 1.0f);
        engine::InputFrame f;
        src.Poll(f, 0);
        EXPECT_TRUE(f.pointerHeld);
        EXPECT_NEAR(f.pointerDownLead * 1000.0, c.wantLeadMs, c.within);
    }
    // A key press and its release before the next frame: the press is shown with its time, the release
    // a frame later with none.
    SdlInputSource src;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_SPACE;
    key.key.timestamp = SDL_GetTicks() - 20;
    src.Handle(key, vp, 1.0f);
    key.type = SDL_KEYUP;
    src.Handle(key, vp, 1.0f);
    engine::InputFrame f;
    src.Poll(f, 0);
    ASSERT_EQ(f.keyDownLead.count(engine::KeyCode::Space), 1u);
    EXPECT_NEAR(f.keyDownLead[engine::KeyCode::Space] * 1000.0, 20, 1.5);
    src.Poll(f, 1);
    EXPECT_TRUE(f.keys.empty());
    EXPECT_TRUE(f.keyDownLead.empty());
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
