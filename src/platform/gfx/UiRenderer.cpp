#include "platform/gfx/UiRenderer.h"

#include "platform/gfx/PassTimes.h"

#include "platform/GameObject.h"
#include "platform/World.h"
#include "platform/ui/SpriteSheet.h"
#include "platform/ui/UIFocus.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIWidget.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace engine::gfx {

namespace {

constexpr float kPi = 3.14159265358979f;

// Positions arrive in viewport pixels with the origin at the bottom left, so dividing by uScreen
// and stretching to -1..1 is the whole projection: in a viewport 720 wide, x = 360 lands at 0. The
// attribute locations must match the pointers set up in Init.
const char* kVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One shader serves shapes and text: shapes sample a white texel, so only the vertex colour shows,
// while text samples white glyphs whose alpha cuts out the letters.
const char* kFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTex, vUv); }
)";

const char* kPlainFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// A convex outline (counter-clockwise) as a fan of triangles around its centre.
void Fan(std::vector<Vector2>& out, const Vector2& centre, const std::vector<Vector2>& ring, bool closed = true) {
    // A closed ring of n points gives n triangles, the last one wrapping back to ring[0]; an open
    // one gives n - 1. Adding 1 to i, rather than taking 1 from n, keeps an empty ring from
    // wrapping the unsigned count.
    const size_t n = ring.size();
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
        out.push_back(centre);
        out.push_back(ring[i]);
        out.push_back(ring[(i + 1) % n]);
    }
}

// Two triangles sharing the diagonal from (x0, y0) to (x1, y1).
void Rect(std::vector<Vector2>& out, float x0, float y0, float x1, float y1) {
    out.insert(out.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}});
}

// Keeps the part of each triangle left of x = cut.
std::vector<Vector2> ClipRight(const std::vector<Vector2>& tris, float cut) {
    // Each triangle is walked edge by edge, keeping inside corners and adding a point where an
    // edge crosses the cut. With corners (0,0), (10,0), (0,10) and a cut at 5 the result is (0,0),
    // (5,0), (5,5), (0,10), which is split into two triangles below. A triangle wholly to the
    // right leaves nothing.
    std::vector<Vector2> out;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
        std::vector<Vector2> poly;
        for (int i = 0; i < 3; ++i) {
            const Vector2 a = tris[t + size_t(i)], b = tris[t + size_t((i + 1) % 3)];
            const bool ina = a.x <= cut, inb = b.x <= cut;
            if (ina) poly.push_back(a);
            if (ina != inb) {
                // Exactly one end lies inside here, so a.x and b.x differ and the division cannot
                // be by zero.
                const float k = (cut - a.x) / (b.x - a.x);
                poly.push_back(a + (b - a) * k);
            }
        }
        // The clipped piece is convex with at most four corners, so a fan from its first corner
        // covers it; fewer than three corners add no triangle.
        for (size_t i = 1; i + 1 < poly.size(); ++i) out.insert(out.end(), {poly[0], poly[i], poly[i + 1]});
    }
    return out;
}

}  // namespace

std::vector<Vector2> SpriteShapeTriangles(const std::string& shape, float x0, float y0, float w, float h, float fill) {
    std::vector<Vector2> tris;
    fill = std::clamp(fill, 0.0f, 1.0f);
    if (fill <= 0 || w <= 0 || h <= 0) return tris;
    const float x1 = x0 + w, y1 = y0 + h;
    const Vector2 c{x0 + w * 0.5f, y0 + h * 0.5f};
    if (shape == "circle") {
        // Empties like a clock hand: the filled part starts at twelve o'clock and runs clockwise.
        const int steps = std::max(3, int(std::ceil(64 * fill)));
        std::vector<Vector2> ring;
        for (int i = 0; i <= steps; ++i) {
            const float a = kPi * 0.5f - 2 * kPi * fill * float(i) / float(steps);
            ring.push_back({c.x + std::cos(a) * w * 0.5f, c.y + std::sin(a) * h * 0.5f});
        }
        Fan(tris, c, ring, false);  // the ring already runs the whole way round at a full fill
        return tris;
    }
    if (shape == "roundrect") {
        const float r = std::min(w, h) * 0.2f;
        std::vector<Vector2> ring;
        const Vector2 centres[4] = {{x1 - r, y0 + r}, {x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i <= 6; ++i) {
                const float a = -kPi * 0.5f + kPi * 0.5f * (float(k) + float(i) / 6.0f);
                ring.push_back({centres[k].x + std::cos(a) * r, centres[k].y + std::sin(a) * r});
            }
        Fan(tris, c, ring);
    } else if (shape == "star") {
        std::vector<Vector2> ring;
        for (int i = 0; i < 10; ++i) {
            const float a = kPi * 0.5f + kPi * float(i) / 5.0f;
            const float k = (i % 2 == 0) ? 0.5f : 0.2f;
            ring.push_back({c.x + std::cos(a) * w * k, c.y + std::sin(a) * h * k});
        }
        Fan(tris, c, ring);
    } else if (shape == "arrow") {
        // Points up: a head over a shaft.
        const float split = y0 + h * 0.45f;
        tris.insert(tris.end(), {{x0, split}, {x1, split}, {c.x, y1}});
        Rect(tris, c.x - w * 0.18f, y0, c.x + w * 0.18f, split);
    } else if (shape == "ring" || shape == "arc") {
        // A band a fifth of the size thick; the arc is its upper half (a padlock's shackle). A ring cut
        // to its fill empties like the circle, a clock hand from twelve o'clock.
        const float t = 0.2f;
        const bool ring = shape == "ring";
        const int steps = ring ? std::max(3, int(std::ceil(64 * fill))) : 24;
        const float a0 = ring ? kPi * 0.5f : 0, a1 = ring ? kPi * 0.5f - 2 * kPi * fill : kPi;
        for (int i = 0; i < steps; ++i) {
            const float u0 = a0 + (a1 - a0) * float(i) / float(steps), u1 = a0 + (a1 - a0) * float(i + 1) / float(steps);
            auto at = [&](float a, float k) { return Vector2{c.x + std::cos(a) * w * 0.5f * k, c.y + std::sin(a) * h * 0.5f * k}; };
            const Vector2 o0 = at(u0, 1), o1 = at(u1, 1), i0 = at(u0, 1 - 2 * t), i1 = at(u1, 1 - 2 * t);
            tris.insert(tris.end(), {o0, o1, i1, o0, i1, i0});
        }
    } else if (shape == "triangle") {
        // Points right, as a play button does.
        tris.insert(tris.end(), {{x0, y0}, {x1, c.y}, {x0, y1}});
    } else if (shape == "frame") {
        const float t = std::max(1.0f, std::min(w, h) * 0.12f);
        Rect(tris, x0, y0, x1, y0 + t);
        Rect(tris, x0, y1 - t, x1, y1);
        Rect(tris, x0, y0 + t, x0 + t, y1 - t);
        Rect(tris, x1 - t, y0 + t, x1, y1 - t);
    } else {
        Rect(tris, x0, y0, x1, y1);
    }
    if (fill < 1 && shape != "ring") tris = ClipRight(tris, x0 + w * fill);
    return tris;
}

// The shape is built with a fill of 1 because the cut belongs to the whole sprite, not to the
// layer: it has to come after the layer is placed and turned, at the sprite's own x.
std::vector<Vector2> LayerTriangles(const SpriteLayer& layer, float x0, float y0, float w, float h, float fill) {
    std::vector<Vector2> tris = SpriteShapeTriangles(layer.shape, x0 + layer.rect.x * w, y0 + layer.rect.y * h,
                                                     layer.rect.z * w, layer.rect.w * h, 1);
    if (layer.rotation != 0) {
        // About the sprite's centre in its own proportions, so a gear's teeth stay on its rim when the
        // sprite is stretched.
        const float a = layer.rotation * kPi / 180.0f, ca = std::cos(a), sa = std::sin(a);
        const Vector2 c{x0 + w * 0.5f, y0 + h * 0.5f};
        for (Vector2& p : tris) {
            // Working in fractions of the sprite makes the turn follow its stretch. In a 200 x 100
            // sprite turned by 90 degrees, the middle of the right edge (100 from the centre)
            // moves to the middle of the top edge (50 from the centre). The lower bound on w and h
            // avoids dividing by zero.
            const float u = (p.x - c.x) / std::max(w, 1e-6f), v = (p.y - c.y) / std::max(h, 1e-6f);
            p = {c.x + (u * ca - v * sa) * w, c.y + (u * sa + v * ca) * h};
        }
    }
    fill = std::clamp(fill, 0.0f, 1.0f);
    if (fill <= 0) return {};
    if (fill < 1) tris = ClipRight(tris, x0 + w * fill);
    return tris;
}

std::string DefaultFontPath() {
    // A variable that is set but empty counts as not set.
    if (const char* f = std::getenv("CADENCE_FONT"); f && *f) return f;
    for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/TTF/DejaVuSans.ttf"})
        if (std::filesystem::exists(p)) return p;
    // Returned even though it was not found, so that the error from Init names a concrete path.
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Textures, fonts and SDL_ttf are released by separate conditions because Init can stop half way:
// SDL_ttf may be running although the GL objects were not created. Fonts must be closed before
// TTF_Quit.
UiRenderer::~UiRenderer() {
    for (auto& [k, t] : texts_) glDeleteTextures(1, &t.texture);
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
    if (ready_) {
        glDeleteTextures(1, &white_);
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
    }
    if (ttfStarted_) TTF_Quit();
}

bool UiRenderer::Init(const std::string& fontPath, std::string& error) {
    if (TTF_Init() != 0) {
        error = std::string("SDL_ttf: ") + TTF_GetError();
        return false;
    }
    ttfStarted_ = true;
    fontPath_ = fontPath;
    if (!FontOfSize(32)) {
        error = "font " + fontPath + ": " + TTF_GetError() + " (install fonts-dejavu-core or set CADENCE_FONT)";
        return false;
    }
    if (!program_.Build(kVs, kFs, error) || !plain_.Build(kVs, kPlainFs, error)) return false;
    uScreen_ = program_.Uniform("uScreen");
    uPlainScreen_ = plain_.Uniform("uScreen");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(4 * sizeof(float)));
    glBindVertexArray(0);
    const uint32_t white = 0xFFFFFFFFu;
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ready_ = true;
    return true;
}

// Opens a size on first use and keeps it until the destructor. A failure is not cached, so the
// next request tries again and the caller must handle null.
TTF_Font* UiRenderer::FontOfSize(int px) {
    auto it = fonts_.find(px);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(fontPath_.c_str(), px);
    if (f) fonts_[px] = f;
    return f;
}

namespace {

// Sets a text to fit a box as the phone's labels do: wrapped at the box's width, then shrunk until the
// lines fit its height. `fontOfSize` opens the font at a pixel size. The caller frees the surface.
SDL_Surface* RenderFitted(const std::function<TTF_Font*(int)>& fontOfSize, const std::string& text, int px, int wrapWidth,
                          int maxHeight, int align, int* usedSize) {
    SDL_Surface* surface = nullptr;
    for (int size = px, attempt = 0; attempt < 8 && size >= 6; ++attempt, size = size * 85 / 100) {
        TTF_Font* font = fontOfSize(size);
        if (!font) break;
        int tw = 0, th = 0;
        TTF_SizeUTF8(font, text.c_str(), &tw, &th);
        const bool multiline = text.find('\n') != std::string::npos;
        const Uint32 wrap = (tw > wrapWidth || multiline) ? Uint32(std::max(wrapWidth, 8)) : 0;
        // Lines of a wrapped text line up as the label does: left, centred or right.
        TTF_SetFontWrappedAlign(font, align == 0 ? TTF_WRAPPED_ALIGN_LEFT : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT : TTF_WRAPPED_ALIGN_CENTER);
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, wrap);
        if (!s) break;
        if (surface) SDL_FreeSurface(surface);
        surface = s;
        if (usedSize) *usedSize = size;
        if (s->h <= maxHeight * 11 / 10 && s->w <= wrapWidth * 11 / 10) break;
    }
    return surface;
}

}  // namespace

TextFit FitLabelText(const std::string& text, int fontSize, const Vector2& box, float pxPerUnit) {
    TextFit fit;
    if (text.empty() || pxPerUnit <= 0) return fit;
    // A font of its own per size, apart from any renderer's: this needs no window. It holds its own count on
    // the font library (TTF_Init counts its callers), so a renderer quitting first leaves these fonts usable,
    // and closes them at exit so a leak checker sees nothing left open.
    struct MeasureFonts {
        std::map<int, TTF_Font*> bySize;
        bool started = TTF_Init() == 0;
        ~MeasureFonts() {
            for (auto& [px, f] : bySize) TTF_CloseFont(f);
            if (started) TTF_Quit();
        }
    };
    static MeasureFonts fonts;
    if (!fonts.started) return fit;
    auto open = [](int px) -> TTF_Font* {
        auto it = fonts.bySize.find(px);
        if (it != fonts.bySize.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(DefaultFontPath().c_str(), px);
        if (f) fonts.bySize[px] = f;
        return f;
    };
    const int size = SpriteSheet::Get().SnapFontSize(fontSize);
    const int px = std::clamp(int(std::lround(float(size) * pxPerUnit)), 4, 400);
    int used = px;
    SDL_Surface* s = RenderFitted(open, text, px, std::max(8, int(box.x * pxPerUnit)), std::max(8, int(box.y * pxPerUnit)), 1, &used);
    if (!s) return fit;
    fit.measured = true;
    fit.size = {float(s->w) / pxPerUnit, float(s->h) / pxPerUnit};
    fit.shrunk = used != px;
    fit.fits = !fit.shrunk && s->w <= int(std::ceil(box.x * pxPerUnit * 1.1f)) && s->h <= int(std::ceil(box.y * pxPerUnit * 1.1f));
    SDL_FreeSurface(s);
    return fit;
}

namespace {
// How thick a label's rim is at a type size in pixels: about a fifteenth of the type's height, at least
// a pixel.
float RimPixels(int px) { return std::max(1.0f, float(px) / 15.0f); }
}  // namespace

RimmedText SetRimInto(const uint8_t* rgba, int w, int h, int pitch, float rim) {
    RimmedText out;
    if (w <= 0 || h <= 0) return out;
    // The shifts of the letters that make the rim (x right, y up on the screen), each drawn at 0.85 of
    // the letters' alpha in near-black, one over the other, then the letters over them.
    const Vector2 shifts[] = {{rim, 0},
                              {-rim, 0},
                              {0, rim},
                              {0, -rim},
                              {rim * 0.7f, rim * 0.7f},
                              {-rim * 0.7f, rim * 0.7f},
                              {rim * 0.7f, -rim * 0.7f},
                              {-rim * 0.7f, -rim * 0.7f},
                              {rim * 0.5f, -rim * 1.8f}};
    constexpr float kRim[3] = {0.04f, 0.05f, 0.1f};
    out.pad = int(std::ceil(rim * 1.8f)) + 1;
    out.width = w + 2 * out.pad;
    out.height = h + 2 * out.pad;
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    // The letters' alpha on a float grid with a clear margin round the result as wide as the longest
    // shift reaches, so that each shift is a fixed offset and a fixed bilinear blend of four neighbours
    // (as the texture is sampled).
    const int margin = int(std::ceil(rim * 1.8f)) + 2;
    const int gw = out.width + 2 * margin, gh = out.height + 2 * margin, border = out.pad + margin;
    std::vector<float> alpha(size_t(gw) * size_t(gh), 0.0f);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            alpha[size_t(j + border) * size_t(gw) + size_t(i + border)] = float(rgba[size_t(j) * size_t(pitch) + size_t(i) * 4 + 3]) / 255.0f;
    struct Tap {
        int dx, dy;      // the top-left neighbour, relative to the pixel
        float fx, fy;    // the blend towards the right and the lower neighbours
    };
    std::vector<Tap> taps;
    for (const Vector2& s : shifts) {
        // The rim at a pixel is the letters' alpha at the pixel minus the shift (rows run down).
        const float x = -s.x, y = s.y;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        taps.push_back({x0, y0, x - float(x0), y - float(y0)});
    }
    auto sample = [&](size_t at, const Tap& t) {
        const float* p = &alpha[at + size_t(ptrdiff_t(t.dy) * gw + t.dx)];
        return (p[0] * (1 - t.fx) + p[1] * t.fx) * (1 - t.fy) + (p[gw] * (1 - t.fx) + p[gw + 1] * t.fx) * t.fy;
    };
    for (int j = 0; j < out.height; ++j)
        for (int i = 0; i < out.width; ++i) {
            const size_t at = size_t(j + margin) * size_t(gw) + size_t(i + margin);
            float clear = 1;  // what of the background shows through the rim
            for (const Tap& t : taps) clear *= 1 - 0.85f * sample(at, t);
            const float rimA = 1 - clear;
            const float letterA = alpha[at];
            const float a = letterA + rimA * (1 - letterA);
            if (a <= 0) continue;
            uint8_t* p = &out.rgba[(size_t(j) * size_t(out.width) + size_t(i)) * 4];
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::lround(255.0f * (letterA + kRim[k] * rimA * (1 - letterA)) / a));
            p[3] = uint8_t(std::lround(255.0f * a));
        }
    return out;
}

const UiRenderer::TextImage* UiRenderer::Text(const std::string& text, int px, int wrapWidth, int maxHeight, int align, bool rim) {
    auto key = std::make_tuple(text, px, wrapWidth, (maxHeight * 4 + align) * 2 + (rim ? 1 : 0));
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    SDL_Surface* surface = RenderFitted([this](int size) { return FontOfSize(size); }, text, px, wrapWidth, maxHeight, align, nullptr);
    if (!surface) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(surface);
    if (!rgba) return nullptr;
    TextImage img;
    img.width = rgba->w;
    img.height = rgba->h;
    img.lastUsed = frame_;
    glGenTextures(1, &img.texture);
    glBindTexture(GL_TEXTURE_2D, img.texture);
    if (rim) {
        SDL_LockSurface(rgba);
        const RimmedText t = SetRimInto(static_cast<const uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, RimPixels(px));
        SDL_UnlockSurface(rgba);
        img.pad = t.pad;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
    } else {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SDL_FreeSurface(rgba);
    return &texts_.emplace(key, img).first->second;
}

// Triangles already batched belong to the old texture, so they are drawn before the switch.
// Widgets in a row that share a texture therefore end up in one draw call.
void UiRenderer::SetTexture(GLuint texture) {
    if (texture == texture_) return;
    Flush();
    texture_ = texture;
}

void UiRenderer::Flush() {
    if (batch_.empty()) return;
    const bool plain = texture_ == 0 || texture_ == white_;
    const GlProgram& p = plain ? plain_ : program_;
    if (&p != using_) p.Use();
    using_ = &p;
    if (!plain) glBindTexture(GL_TEXTURE_2D, texture_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch_.size() * sizeof(Vertex)), batch_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(batch_.size()));
    batch_.clear();
}

namespace {

// Affine map of a widget's local rectangle: corners[0] is (x min, y min), [1] (x max, y min), [2] (x min, y max).
Vector2 MapLocal(const Vector2 corners[3], const Vector4& rect, const Vector2& p) {
    // A rectangle without width or height maps to its first corner line instead of dividing by
    // zero.
    const float u = rect.z != 0 ? (p.x - rect.x) / rect.z : 0;
    const float v = rect.w != 0 ? (p.y - rect.y) / rect.w : 0;
    return corners[0] + (corners[1] - corners[0]) * u + (corners[2] - corners[0]) * v;
}

// The D-pad's focus: a frame just outside the focused button (virtual units), drawn above everything.
std::vector<Vector2> FocusOutline(const Vector4& r) {
    constexpr float kOut = 4, kThick = 6;
    const float x0 = r.x - kOut, y0 = r.y - kOut, x1 = r.x + r.z + kOut, y1 = r.y + r.w + kOut;
    std::vector<Vector2> tris;
    Rect(tris, x0 - kThick, y0 - kThick, x1 + kThick, y0);
    Rect(tris, x0 - kThick, y1, x1 + kThick, y1 + kThick);
    Rect(tris, x0 - kThick, y0, x0, y1);
    Rect(tris, x1, y0, x1 + kThick, y1);
    return tris;
}

}  // namespace

// Builds the sprite's triangles in its local rectangle and maps each point to pixels, so turned
// and scaled widgets need no special case. An unknown sprite name draws nothing and is not
// counted.
void UiRenderer::DrawSprite(const UISprite& s, const Vector2 corners[3], float alpha) {
    const SpriteDef* def = SpriteSheet::Find(s.spriteName);
    if (!def) return;
    const Vector4 r = s.localRect();
    // The sheet's colour, the widget's colour and the panels' alpha multiply: 0.8 * 0.5 * 0.5
    // gives an alpha of 0.2.
    auto tint = [&](const Color& own) {
        return Color{own.r * s.color.r, own.g * s.color.g, own.b * s.color.b, own.a * s.color.a * alpha};
    };
    SetTexture(white_);
    auto emit = [&](const std::vector<Vector2>& tris, const Color& c) {
        if (c.a <= 0) return;
        for (const Vector2& p : tris) {
            const Vector2 q = MapLocal(corners, r, p);
            batch_.push_back({q.x, q.y, 0, 0, c.r, c.g, c.b, c.a});
        }
    };
    // A sprite with layers ignores its own shape and colour; the layers are painted in list order,
    // later ones on top.
    if (def->layers.empty()) emit(SpriteShapeTriangles(def->shape, r.x, r.y, r.z, r.w, s.fillAmount), tint(def->color));
    else
        for (const SpriteLayer& layer : def->layers) emit(LayerTriangles(layer, r.x, r.y, r.z, r.w, s.fillAmount), tint(layer.color));
    ++drawnWidgets_;
}

void UiRenderer::DrawLabel(const UILabel& l, const Vector2 corners[3], float alpha) {
    if (l.text.empty()) return;
    const Vector4 r = l.localRect();
    const float pxPerUnit = r.z != 0 ? glm::length(corners[1] - corners[0]) / r.z : 0;
    if (pxPerUnit <= 0 || r.w <= 0) return;
    const int size = SpriteSheet::Get().SnapFontSize(l.fontSize);
    const int px = std::clamp(int(std::lround(float(size) * pxPerUnit)), 4, 400);
    const int align = l.pivot.x < 0.25f ? 0 : l.pivot.x > 0.75f ? 2 : 1;
    // An outlined label's rim is set into its text's image (SetRimInto): one quad, as a plain label.
    const TextImage* img = Text(l.text, px, std::max(8, int(r.z * pxPerUnit)), std::max(8, int(r.w * pxPerUnit)), align, l.outline);
    if (!img) return;
    const float tw = float(img->width) / pxPerUnit, th = float(img->height) / pxPerUnit, pad = float(img->pad) / pxPerUnit;
    // The pivot says where the text sits in its box: left, centre or right; vertically centred. The rim
    // reaches past it.
    const float x0 = r.x + (r.z - tw) * std::clamp(l.pivot.x, 0.0f, 1.0f) - pad, x1 = x0 + tw + 2 * pad;
    const float y0 = r.y + (r.w - th) * 0.5f - pad, y1 = y0 + th + 2 * pad;
    const Vector2 a = MapLocal(corners, r, {x0, y0}), b = MapLocal(corners, r, {x1, y0}), d = MapLocal(corners, r, {x0, y1}),
                  e = MapLocal(corners, r, {x1, y1});
    const Color c{l.color.r, l.color.g, l.color.b, l.color.a * alpha};
    if (c.a <= 0) return;
    SetTexture(img->texture);
    // Surfaces run top to bottom; our y runs up.
    batch_.push_back({a.x, a.y, 0, 1, c.r, c.g, c.b, c.a});
    batch_.push_back({b.x, b.y, 1, 1, c.r, c.g, c.b, c.a});
    batch_.push_back({e.x, e.y, 1, 0, c.r, c.g, c.b, c.a});
    batch_.push_back({a.x, a.y, 0, 1, c.r, c.g, c.b, c.a});
    batch_.push_back({e.x, e.y, 1, 0, c.r, c.g, c.b, c.a});
    batch_.push_back({d.x, d.y, 0, 0, c.r, c.g, c.b, c.a});
    ++drawnWidgets_;
}

void UiRenderer::Draw(int vw, int vh) {
    ++frame_;
    drawnWidgets_ = 0;
    if (!ready_) return;

    struct Entry {
        int panelDepth;
        int panelOrder;
        int widgetDepth;
        int order;
        const UIWidget* widget;
        const Transform* root;
        float alpha;
        const UIPanel* clip;  // the list window it is drawn in, null for none
    };
    std::vector<Entry> entries;
    std::map<const UIPanel*, int> panelOrder;
    int order = 0;
    // Depth-first from each root, skipping switched-off branches; the panel in effect is the nearest one up.
    struct Walker {
        std::vector<Entry>& entries;
        std::map<const UIPanel*, int>& panelOrder;
        int& order;
        const Transform* root;
        void Visit(const Transform* t, const UIPanel* panel, float alpha, const UIPanel* clip) {
            const GameObject* go = t->gameObject();
            if (!go->activeSelf()) return;
            if (const UIPanel* p = go->GetComponent<UIPanel>(); p && p->enabled()) {
                panel = p;
                alpha *= p->alpha;
                panelOrder.emplace(p, int(panelOrder.size()));
                if (p->clipping) clip = p;
            }
            for (const UIWidget* w : go->GetComponents<UIWidget>()) {
                if (!w->enabled()) continue;
                entries.push_back({panel ? panel->depth : 0, panel ? panelOrder[panel] : -1, w->depth, order++, w, root, alpha, clip});
            }
            for (const Transform* c : t->children()) Visit(c, panel, alpha, clip);
        }
    };
    for (const UIRoot* root : World::Get().FindObjectsOfType<UIRoot>()) {
        Walker w{entries, panelOrder, order, root->transform()};
        w.Visit(root->transform(), nullptr, 1.0f, nullptr);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.panelDepth, a.panelOrder, a.widgetDepth, a.order) <
               std::tie(b.panelDepth, b.panelOrder, b.widgetDepth, b.order);
    });

    // The virtual screen of this viewport's shape (the layout's 720 x 1280, grown along the longer side).
    const Vector2 virt = UIRoot::VirtualSizeFor(vw, vh);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    plain_.Use();
    glUniform2f(uPlainScreen_, float(vw), float(vh));
    program_.Use();
    glUniform2f(uScreen_, float(vw), float(vh));
    using_ = &program_;
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    texture_ = 0;
    // A list window clips what is drawn in it: the scissor box, inside the picture's own.
    GLint viewport[4] = {0, 0, vw, vh}, scissor[4] = {0, 0, vw, vh};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    const bool scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
    const UIPanel* clipping = nullptr;
    auto setClip = [&](const UIPanel* clip) {
        if (clip == clipping) return;
        Flush();
        clipping = clip;
        if (!clip) {
            if (scissorWasOn) glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
            else glDisable(GL_SCISSOR_TEST);
            return;
        }
        const Vector4 k = clip->ClipRectInRoot();
        int x0 = viewport[0] + int(std::lround((k.x / virt.x + 0.5f) * float(vw)));
        int y0 = viewport[1] + int(std::lround((k.y / virt.y + 0.5f) * float(vh)));
        int x1 = viewport[0] + int(std::lround(((k.x + k.z) / virt.x + 0.5f) * float(vw)));
        int y1 = viewport[1] + int(std::lround(((k.y + k.w) / virt.y + 0.5f) * float(vh)));
        if (scissorWasOn) {
            x0 = std::max(x0, scissor[0]);
            y0 = std::max(y0, scissor[1]);
            x1 = std::min(x1, scissor[0] + scissor[2]);
            y1 = std::min(y1, scissor[1] + scissor[3]);
        }
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    };
    for (const Entry& e : entries) {
        if (e.alpha <= 0) continue;
        setClip(e.clip);
        const Vector4 r = e.widget->localRect();
        const Transform* t = e.widget->transform();
        const Vector3 local[3] = {{r.x, r.y, 0}, {r.x + r.z, r.y, 0}, {r.x, r.y + r.w, 0}};
        Vector2 corners[3];
        for (int i = 0; i < 3; ++i) {
            const Vector3 v = e.root->InverseTransformPoint(t->TransformPoint(local[i]));
            // Virtual units around the root's centre -> pixels of this viewport (origin bottom-left).
            corners[i] = {(v.x / virt.x + 0.5f) * float(vw), (v.y / virt.y + 0.5f) * float(vh)};
        }
        if (auto* s = dynamic_cast<const UISprite*>(e.widget)) DrawSprite(*s, corners, e.alpha);
        else if (auto* l = dynamic_cast<const UILabel*>(e.widget)) DrawLabel(*l, corners, e.alpha);
    }
    if (Vector4 f; UIFocus::HighlightRect(f)) {
        setClip(nullptr);
        SetTexture(white_);
        for (const Vector2& p : FocusOutline(f))
            batch_.push_back({(p.x / virt.x + 0.5f) * float(vw), (p.y / virt.y + 0.5f) * float(vh), 0, 0, 1.0f, 0.86f, 0.24f, 1.0f});
    }
    Flush();
    setClip(nullptr);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    PassTimes::Get().Mark("hud");

    // Texts not drawn for a few seconds (a changed score, a closed popup) give their textures back.
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > 180) {
            glDeleteTextures(1, &it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine::gfx
