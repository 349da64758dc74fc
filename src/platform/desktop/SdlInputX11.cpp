// Apart from the rest of the input: the X headers define names (None, KeyPress) that clash with ours.
#include "platform/desktop/SdlInput.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace engine::desktop {

bool ServerTimeOfPress(const SDL_Event& e, uint32_t& ms) {
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMmsg& msg = *e.syswm.msg;
    if (msg.subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = msg.msg.x11.event;
    if (x.type == ButtonPress || x.type == ButtonRelease) {
        ms = uint32_t(x.xbutton.time);
        return true;
    }
    if (x.type == KeyPress || x.type == KeyRelease) {
        ms = uint32_t(x.xkey.time);
        return true;
    }
#endif
    return false;
}

}  // namespace engine::desktop
