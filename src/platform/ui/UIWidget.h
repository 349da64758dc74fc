#pragma once
// The 2D interface's drawable pieces. Everything is laid out in a virtual portrait screen of 720 x 1280
// units whose origin is the centre of the interface root (see UIRoot.h): a widget sits at its transform's
// local position, has a size in those units, a pivot (0..1 on each axis, 0.5/0.5 = centred) and a depth
// that orders it among the widgets of its panel. Panels order whole groups by their own depth.
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <string>

namespace engine {

class UIPanel;

class UIWidget : public Component {
public:
    Vector2 size{100, 100};   // width, height in virtual units
    Vector2 pivot{0.5f, 0.5f};
    int depth = 0;
    Color color;

    float width() const { return size.x; }
    float height() const { return size.y; }
    float alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = a; }

    // The panel that draws this widget: the nearest one on this object or above it (null for none).
    UIPanel* panel() const;
    // The widget's rectangle in its own local units: x min, y min, width, height.
    Vector4 localRect() const;

    template <class T>
    static void DeclareFields(FieldList<T>& f) {
        f("size", &UIWidget::size)("pivot", &UIWidget::pivot)("depth", &UIWidget::depth)("color", &UIWidget::color);
    }
};

class UILabel : public UIWidget {
public:
    std::string text;
    int fontSize = 32;
    // Drawn with a dark rim around its letters, so it reads over a bright sky or a busy picture.
    bool outline = false;

    const std::string& GetText() const { return text; }
    void SetText(const std::string& t) { text = t; }

    template <class T>
    static void DeclareFields(FieldList<T>& f) {
        UIWidget::DeclareFields(f);
        f("text", &UILabel::text)("fontSize", &UILabel::fontSize)("outline", &UILabel::outline);
    }
};

// A picture from the sprite sheet (assets/Resources/GUI/Sprites.json), by name. fillAmount draws only
// that share of it (a filled circle or bar), 1 = whole.
class UISprite : public UIWidget {
public:
    std::string spriteName;
    float fillAmount = 1;

    template <class T>
    static void DeclareFields(FieldList<T>& f) {
        UIWidget::DeclareFields(f);
        f("spriteName", &UISprite::spriteName)("fillAmount", &UISprite::fillAmount);
    }
};

// Groups widgets for drawing: panels of higher depth draw (and take hits) above lower ones.
// With `clipping` on, what lies under the panel is drawn and hit only inside `clipSize` (virtual units,
// centred on the panel's object): a scrolling list shows and takes presses only in its window.
class UIPanel : public Component {
public:
    int depth = 0;
    float alpha = 1;
    bool clipping = false;
    Vector2 clipSize{0, 0};

    // The clip window in the root's virtual units (x min, y min, width, height).
    Vector4 ClipRectInRoot() const;
    // The nearest clipping panel on `c`'s object or above it, null for none.
    static const UIPanel* ClipOf(const Component& c);

    static void DeclareFields(FieldList<UIPanel>& f) {
        f("depth", &UIPanel::depth)("alpha", &UIPanel::alpha)("clipping", &UIPanel::clipping)("clipSize", &UIPanel::clipSize);
    }
};

}  // namespace engine
