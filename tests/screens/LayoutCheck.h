#pragma once
// The layout check: what a player would see wrong in a screen or popup at the current screen size.
// Texts are measured as the renderer sets them (type size, wrapped at the label's width), at the
// screen's own pixels per unit; a fault reads "what: where".
#include "platform/Screen.h"
#include "platform/gfx/UiRenderer.h"
#include "platform/ui/UIEvents.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIWidget.h"

#include <algorithm>
#include <string>
#include <vector>

namespace screens_test {

struct ShownText {
    const engine::UILabel* label;
    engine::Vector4 rect;  // the text's ink box in the root's units (x, y, w, h)
    std::string path;
};

inline std::string PathOf(const engine::GameObject* go, const engine::GameObject* top) {
    std::string p = go->name;
    for (const engine::Transform* t = go->transform()->parent(); t && go != top; t = t->parent()) {
        p = t->gameObject()->name + "/" + p;
        if (t->gameObject() == top) break;
    }
    return p;
}

inline float Opacity(const engine::UIWidget& w) {
    float a = w.color.a;
    for (const engine::Transform* t = w.transform(); t; t = t->parent())
        if (const auto* p = t->gameObject()->GetComponent<engine::UIPanel>()) a *= p->alpha;
    return a;
}

inline bool Inside(const engine::Vector4& r, const engine::Vector4& box, float slack = 0.5f) {
    return r.x >= box.x - slack && r.y >= box.y - slack && r.x + r.z <= box.x + box.z + slack && r.y + r.w <= box.y + box.w + slack;
}

inline float OverlapArea(const engine::Vector4& a, const engine::Vector4& b) {
    const float w = std::min(a.x + a.z, b.x + b.z) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.w, b.y + b.w) - std::max(a.y, b.y);
    return (w > 0 && h > 0) ? w * h : 0;
}

// Every fault of the shown widgets under `top`: a text cut (shrunk below its type size or running out of
// its box), a text outside the screen, two texts overlapping, a button not wholly on the screen.
inline std::vector<std::string> LayoutFaults(const engine::GameObject* top) {
    std::vector<std::string> faults;
    const engine::Vector2 v = engine::UIRoot::VirtualSize();
    const engine::Vector4 screen{-v.x * 0.5f, -v.y * 0.5f, v.x, v.y};
    const float pxPerUnit = float(engine::Screen::height()) / v.y;
    const std::string at = " at " + std::to_string(engine::Screen::width()) + "x" + std::to_string(engine::Screen::height());
    std::vector<ShownText> texts;
    for (const engine::UILabel* l : top->GetComponentsInChildren<engine::UILabel>()) {
        if (!l->enabled() || l->text.empty() || Opacity(*l) <= 0.01f) continue;
        const std::string path = PathOf(l->gameObject(), top);
        const engine::Vector4 box = engine::UIRoot::VirtualRectOf(*l);
        const float scale = l->size.x != 0 ? box.z / l->size.x : 1;
        const engine::gfx::TextFit fit = engine::gfx::FitLabelText(l->text, l->fontSize, l->size, pxPerUnit * scale);
        if (!fit.measured) {
            faults.push_back("text not measured: " + path);
            continue;
        }
        const float tw = fit.size.x * scale, th = fit.size.y * scale;
        engine::Vector4 ink{box.x + (box.z - tw) * std::clamp(l->pivot.x, 0.0f, 1.0f), box.y + (box.w - th) * 0.5f, tw, th};
        if (const engine::UIPanel* clip = engine::UIPanel::ClipOf(*l)) {
            // In a scrolling list: what lies outside its window is not shown.
            const engine::Vector4 k = clip->ClipRectInRoot();
            if (OverlapArea(ink, k) <= 0) continue;
            const float x0 = std::max(ink.x, k.x), y0 = std::max(ink.y, k.y);
            ink = {x0, y0, std::min(ink.x + ink.z, k.x + k.z) - x0, std::min(ink.y + ink.w, k.y + k.w) - y0};
        }
        if (!fit.fits) faults.push_back("text cut" + at + ": " + path + " \"" + l->text + "\"");
        if (!Inside(ink, screen)) faults.push_back("text off screen" + at + ": " + path + " \"" + l->text + "\"");
        texts.push_back({l, ink, path});
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            // A pixel or two of the glyphs' boxes touching is no overlap a player sees.
            if (OverlapArea(texts[i].rect, texts[j].rect) > 4.0f)
                faults.push_back("texts overlap" + at + ": " + texts[i].path + " \"" + texts[i].label->text + "\" and " + texts[j].path +
                                 " \"" + texts[j].label->text + "\"");
    for (const engine::UIButton* b : top->GetComponentsInChildren<engine::UIButton>()) {
        const auto* c = b->gameObject()->GetComponent<engine::UIBoxCollider>();
        if (!c || !c->enabled()) continue;
        if (const engine::UIPanel* clip = engine::UIPanel::ClipOf(*c); clip && OverlapArea(engine::UIRoot::VirtualRectOf(*c), clip->ClipRectInRoot()) <= 0)
            continue;  // scrolled out of its list's window
        if (engine::UIPanel::ClipOf(*c)) continue;  // a list's entries scroll into view
        if (!Inside(engine::UIRoot::VirtualRectOf(*c), screen)) faults.push_back("button off screen" + at + ": " + PathOf(b->gameObject(), top));
    }
    return faults;
}

}  // namespace screens_test
