#pragma once
// Draws the 2D interface over the 3D picture: every active sprite and label under a UIRoot, in the
// virtual 720 x 1280 layout scaled onto the viewport. Panels draw in depth order (ties in hierarchy
// order, so the popup root, listed after the screens, draws above them); inside a panel, widgets draw
// by their depth, ties in hierarchy order. Sprites come from the sprite sheet (shape and colour, tinted
// by the widget's colour, cut to their fill amount); labels are set in DejaVu Sans with SDL_ttf.
#include "platform/Math.h"
#include "platform/gfx/GlProgram.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine {
struct SpriteLayer;
class UISprite;
class UILabel;
}

namespace engine::gfx {

// Triangles (three points each) of a sprite shape inside the rectangle x0..x0+w, y0..y0+h (y up), cut
// to `fill`: a circle empties clockwise from the top like a clock hand, every other shape from the
// right. Unknown shapes draw as rectangles.
std::vector<Vector2> SpriteShapeTriangles(const std::string& shape, float x0, float y0, float w, float h, float fill);

// Triangles of one layer of a layered sprite drawn in that rectangle: placed by its fractions, turned
// about the sprite's centre, then cut to `fill` from the right.
std::vector<Vector2> LayerTriangles(const SpriteLayer& layer, float x0, float y0, float w, float h, float fill);

// The font file: $CADENCE_FONT, else DejaVu Sans where Debian's fonts-dejavu-core puts it.
std::string DefaultFontPath();

// How a label's text is set in its box (virtual units), as the renderer sets it at `pxPerUnit` screen
// pixels per unit: at the type scale's size, wrapped at the box's width, shrunk when the lines do not fit.
struct TextFit {
    bool measured = false;  // false: no text, or no font to set it in
    Vector2 size{0, 0};     // the text's extent
    bool shrunk = false;    // set smaller than its type size to fit
    bool fits = false;      // at its type size, inside the box
};
TextFit FitLabelText(const std::string& text, int fontSize, const Vector2& box, float pxPerUnit);

// A text image (8-bit RGBA rows, white letters in their alpha) with its dark rim set into it: the letters
// shifted `rim` pixels each way and once below, in near-black, under the letters themselves. The result
// is `pad` pixels larger on every side. Drawn as one quad, a rimmed label costs what a plain one does.
struct RimmedText {
    int width = 0, height = 0, pad = 0;
    std::vector<uint8_t> rgba;
};
RimmedText SetRimInto(const uint8_t* rgba, int width, int height, int pitchBytes, float rim);

class UiRenderer {
public:
    UiRenderer() = default;
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // False (with the reason) when the shaders or the font cannot be set up.
    bool Init(const std::string& fontPath, std::string& error);
    // Draws into the current viewport of the given size in pixels.
    void Draw(int viewportWidth, int viewportHeight);

    int drawnWidgets() const { return drawnWidgets_; }

private:
    struct Vertex {
        float x, y, u, v, r, g, b, a;
    };
    struct TextImage {
        GLuint texture = 0;
        int width = 0, height = 0;  // the text's own extent
        int pad = 0;                // pixels of rim around it in the texture
        int lastUsed = 0;
    };
    void DrawSprite(const UISprite& s, const Vector2 corners[3], float alpha);
    void DrawLabel(const UILabel& l, const Vector2 corners[3], float alpha);
    const TextImage* Text(const std::string& text, int pixelSize, int wrapWidth, int maxHeight, int align, bool rim);
    TTF_Font* FontOfSize(int pixelSize);
    void SetTexture(GLuint texture);
    void Flush();

    // Textured (the texts) and plain (shapes in flat colours): a software renderer pays for a texture
    // fetch on every pixel, even of a one-pixel white texture.
    GlProgram program_, plain_;
    GLint uScreen_ = -1, uPlainScreen_ = -1;
    const GlProgram* using_ = nullptr;
    GLuint vao_ = 0, vbo_ = 0, white_ = 0, texture_ = 0;
    std::vector<Vertex> batch_;
    std::string fontPath_;
    std::map<int, TTF_Font*> fonts_;
    std::map<std::tuple<std::string, int, int, int>, TextImage> texts_;
    int frame_ = 0;
    int drawnWidgets_ = 0;
    bool ttfStarted_ = false;
    bool ready_ = false;
};

}  // namespace engine::gfx
