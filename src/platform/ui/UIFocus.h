#pragma once
// Walking the interface without a pointer: the D-pad, the left stick or the arrow keys move one focus
// over the buttons of the screen or popup in front, A or Enter presses the focused button (Escape and B
// stay the back key). A press of a direction goes to the nearest button that way, by where the buttons
// are, and a direction held goes on stepping; a button in a scrolling list is scrolled into its window
// when it takes the focus.
//
// "In front" is what a pointer could press there: a live, enabled button whose middle no collider of a
// higher panel covers (a popup's dimmed background covers the screen below it). The focus is drawn
// (HighlightRect) only from the first direction or confirm press on, and hidden again by a pointer
// press, as desktop games do; when the focused button goes (its popup closed, the screen changed) the
// focus goes back to a button it left covered, else to the front's default.
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <functional>
#include <vector>

namespace engine {

enum class FocusMove { Up, Down, Left, Right };

class UIFocus {
public:
    // What the game tells the toolkit (set once by the screens; not part of the reset).
    struct Hooks {
        // False while the arrows and the D-pad mean something else (steering in a game): no focus then.
        std::function<bool()> walkable;
        // The button the front starts on, or null for the first in reading order (top, then left).
        std::function<GameObject*()> preferred;
    };
    static inline Hooks hooks;

    // The focus itself (class-wide: one interface).
    struct State {
        Ref<GameObject> focused;
        bool shown = false;
        std::vector<Ref<GameObject>> covered;  // focused buttons a newer front covered, newest last
        // A direction held down repeats, as a held key does: after kRepeatDelay, every kRepeatEvery.
        bool holding = false;
        FocusMove held = FocusMove::Up;
        float heldFor = 0;
        void Reset() { *this = State{}; }
    };
    static State state;
    static constexpr float kRepeatDelay = 0.4f, kRepeatEvery = 0.12f;  // seconds

    // One frame: reads the direction and confirm presses and moves, keeps or presses the focus.
    static void Step();

    // The buttons that can take the focus now.
    static std::vector<GameObject*> FrontButtons();
    static bool InFront(const GameObject* button);
    // The button of `among` nearest `from` in the direction `move`, null for none.
    static GameObject* Next(const GameObject* from, FocusMove move, const std::vector<GameObject*>& among);
    // Where the front's focus starts.
    static GameObject* Default();
    // Moves the focus to `button` (scrolling it into view) and shows it.
    static void Focus(GameObject* button);
    // The focus outline's rectangle in the root's virtual units (x min, y min, width, height), cut to
    // its list's window; false when nothing is to be drawn.
    static bool HighlightRect(Vector4& rect);
};
// Out of the class: the record's member defaults are complete only once the class is.
inline UIFocus::State UIFocus::state;

}  // namespace engine
