#pragma once
// Scope objects for immediate-mode layout: each opens its group when made and closes it exactly once
// when it goes out of scope, so an early return inside a drawing function never leaves a group open.
#include "console/ConsoleGui.h"

namespace Layout {

class Scope {
public:
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

protected:
    explicit Scope(ConsoleGui& gui) : gui_(&gui) {}
    // Returns the gui the first time and nullptr afterwards, so the group closes once.
    ConsoleGui* Release() {
        ConsoleGui* g = gui_;
        gui_ = nullptr;
        return g;
    }
    ConsoleGui* gui_;
};

class Horizontal : public Scope {
public:
    explicit Horizontal(ConsoleGui& gui) : Scope(gui) { gui.BeginHorizontal(); }
    ~Horizontal() { Dispose(); }
    void Dispose() { if (auto* g = Release()) g->EndHorizontal(); }
};

class Vertical : public Scope {
public:
    explicit Vertical(ConsoleGui& gui) : Scope(gui) { gui.BeginVertical(); }
    ~Vertical() { Dispose(); }
    void Dispose() { if (auto* g = Release()) g->EndVertical(); }
};

class Area : public Scope {
public:
    Area(ConsoleGui& gui, const ConsoleRect& rect) : Scope(gui) { gui.BeginArea(rect); }
    ~Area() { Dispose(); }
    void Dispose() { if (auto* g = Release()) g->EndArea(); }
};

// A scroll view that writes the scroll position back into the caller's variable.
class Scroll : public Scope {
public:
    Scroll(ConsoleGui& gui, engine::Vector2& position) : Scope(gui) { position = gui.BeginScrollView(nullptr, position); }
    Scroll(ConsoleGui& gui, const ConsoleRect& rect, engine::Vector2& position) : Scope(gui) {
        position = gui.BeginScrollView(&rect, position);
    }
    ~Scroll() { Dispose(); }
    void Dispose() { if (auto* g = Release()) g->EndScrollView(); }
};

// Centres what is drawn inside it with flexible space before and after.
class AlignToCenter : public Scope {
public:
    explicit AlignToCenter(ConsoleGui& gui) : Scope(gui) {
        gui.BeginHorizontal();
        gui.FlexibleSpace();
    }
    ~AlignToCenter() { Dispose(); }
    void Dispose() {
        if (auto* g = Release()) {
            g->FlexibleSpace();
            g->EndHorizontal();
        }
    }
};

class GUIEnabled : public Scope {
public:
    GUIEnabled(ConsoleGui& gui, bool enabled) : Scope(gui), previous_(gui.enabled()) { gui.SetEnabled(enabled); }
    ~GUIEnabled() { Dispose(); }
    void Dispose() { if (auto* g = Release()) g->SetEnabled(previous_); }

private:
    bool previous_;
};

class SetColor : public Scope {
public:
    SetColor(ConsoleGui& gui, const engine::Color& c) : Scope(gui), previous_(gui.color()) { gui.SetColor(c); }
    ~SetColor() { Dispose(); }
    void Dispose() { if (auto* g = Release()) g->SetColor(previous_); }

private:
    engine::Color previous_;
};

}  // namespace Layout
