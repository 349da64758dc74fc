// The desktop front-end's arithmetic, without a window: where the game picture sits in a resized
// window and how a click there becomes a game screen point, which keys reach the game, how sprites
// are cut to their fill amount, and PNG files written and read back.
#include "platform/desktop/DisplayDelay.h"
#include "platform/desktop/SdlAudioOutput.h"
#include "platform/desktop/SdlInput.h"
#include "platform/GameObject.h"
#include "platform/World.h"
#include "platform/Visuals.h"
#include "platform/gfx/FigurePose.h"
#include "platform/gfx/PngFile.h"
#include "platform/gfx/UiRenderer.h"
#include "platform/gfx/WorldRenderer.h"
#include "platform/Resources.h"
#include "platform/ui/SpriteSheet.h"
#include "platform/ui/UIRoot.h"
#include "platform/Screen.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::desktop::FitViewport;
using engine::desktop::Viewport;
using engine::desktop::WindowToScreen;

TEST(DesktopViewport, KeepsThePortraitPictureWholeAndCentred) {
    const float aspect = 720.0f / 1280.0f;
    struct Case {
        int w, h;
        Viewport expected;
    } cases[] = {
        {540, 960, {0, 0, 540, 960}},      // the default window: no bars
        {1080, 960, {270, 0, 540, 960}},   // wider: bars left and right
        {540, 1200, {0, 120, 540, 960}},   // taller: bars above and below
        {0, 0, {0, 0, 1, 1}},              // a window of no size still gives a usable picture
    };
    for (const auto& c : cases) EXPECT_EQ(FitViewport(c.w, c.h, aspect), c.expected) << c.w << " x " << c.h;
}

TEST(DesktopViewport, AClickOnAButtonInALetterboxedWindowHitsItsVirtualPoint) {
    // A window twice as wide as the picture: the picture starts 270 px in. A click at the window point
    // that shows the virtual point (0, -540) must map there through the toolkit's own conversion.
    const Viewport vp = FitViewport(1080, 960, 720.0f / 1280.0f);
    engine::Screen::SetSize(vp.width, vp.height);
    const float wx = 270 + 540 * 0.5f, wy = 960 - (-540 + 640) / 1280.0f * 960;
    const glm::vec2 screen = WindowToScreen(vp, wx, wy);
    const engine::Vector2 v = engine::UIRoot::ScreenToVirtual({screen.x, screen.y});
    EXPECT_NEAR(v.x, 0, 1e-3);
    EXPECT_NEAR(v.y, -540, 1e-3);
    engine::Screen::SetSize(720, 1280);
}

// The course camera as its template frames it (3.5 up and 6 behind the runner, 15 degrees down, 60
// degrees of view) over the road, 3 wide, with the runner up to 1 to either side and 1.8 tall.
TEST(DesktopView, TheRoadFitsFromEdgeToEdgeAtEveryShapeAndWideWindowsSeeMoreAtTheSides) {
    using engine::gfx::FieldOfViewFor;
    const engine::Vector3 cam{0, 3.5f, -6};
    const engine::Quaternion turn = engine::Euler(15, 0, 0);
    const auto framedHalfWidth = std::tan(glm::radians(30.0f)) * engine::gfx::kFramedAspect;
    struct Case {
        const char* shape;
        float aspect;
    };
    for (const Case& c : {Case{"9:21", 9.0f / 21}, Case{"9:16", 9.0f / 16}, Case{"4:3", 4.0f / 3}, Case{"16:9", 16.0f / 9},
                          Case{"21:9", 21.0f / 9}}) {
        SCOPED_TRACE(c.shape);
        const float fov = FieldOfViewFor(60, c.aspect);
        const glm::mat4 m = engine::gfx::ProjectionMatrix(fov, c.aspect, 0.3f, 1000) * engine::gfx::ViewMatrix(cam, turn);
        auto screenX = [&](engine::Vector3 p) {
            const glm::vec4 clip = m * glm::vec4(p, 1);
            return clip.x / clip.w;
        };
        // The road's edges where the runner is and the runner at either side, head and feet, in the picture.
        for (float x : {-1.5f, 1.5f}) EXPECT_LT(std::fabs(screenX({x, 0, 0})), 0.95f) << x;
        for (float x : {-1.0f, 1.0f})
            for (float y : {0.0f, 1.8f}) EXPECT_LT(std::fabs(screenX({x, y, 0})), 0.9f) << x << ", " << y;
        // Never narrower than framed; as wide or wider, the height of the view is the camera's own, so
        // the runner keeps its share of the picture's height and a wide window shows more at the sides.
        const float halfWidth = std::tan(glm::radians(fov) / 2) * c.aspect;
        EXPECT_GE(halfWidth, framedHalfWidth * 0.9999f);
        if (c.aspect >= 9.0f / 16) {
            EXPECT_FLOAT_EQ(fov, 60);
        }
        if (c.aspect > 1) {
            EXPECT_LT(std::fabs(screenX({1.5f, 0, 0})), 0.6f);
        }
    }
    // The phone's own shape draws exactly as framed.
    EXPECT_EQ(FieldOfViewFor(60, 540.0f / 960.0f), 60.0f);
}

// What the interface places over the world (a reward's "+N") lands where the renderer draws that point,
// at every shape, with an action camera's shot on the camera.
TEST(DesktopView, APointPlacedOverThePictureIsWhereTheRendererDrawsIt) {
    auto* go = engine::GameObject::Create("Camera");
    auto* cam = go->AddComponent<engine::Camera>();
    go->transform()->SetPosition({0.3f, 3.5f, -6});
    go->transform()->SetRotation(engine::Euler(15, 4, 0));
    cam->shot.offset = {0.4f, -0.6f, 1.2f};
    cam->shot.turn = engine::Euler(-3, 2, 5);
    cam->shot.fieldOfView = 7;
    for (float aspect : {9.0f / 21, 9.0f / 16, 16.0f / 9, 21.0f / 9}) {
        const glm::mat4 m = engine::gfx::ProjectionMatrix(engine::gfx::FieldOfViewFor(67, aspect), aspect, cam->nearClipPlane, cam->farClipPlane) *
                            engine::gfx::ViewMatrix(go->transform()->position() + cam->shot.offset, go->transform()->rotation() * cam->shot.turn);
        for (const engine::Vector3 p : {engine::Vector3{0, 1, 4}, engine::Vector3{-1.5f, 0, 12}, engine::Vector3{2, 3, 30}}) {
            const glm::vec4 clip = m * glm::vec4(p, 1);
            engine::Vector2 at;
            ASSERT_TRUE(cam->WorldToViewport(p, aspect, at));
            EXPECT_NEAR(at.x, clip.x / clip.w, 1e-4) << aspect;
            EXPECT_NEAR(at.y, clip.y / clip.w, 1e-4) << aspect;
        }
    }
    engine::Vector2 at;
    EXPECT_FALSE(cam->WorldToViewport({0, 3, -10}, 16.0f / 9, at));  // behind the camera
    engine::Destroy(go);
}

TEST(DesktopInput, MapsTheBackAndDeveloperKeysAndTheMouseButton) {
    using engine::KeyCode;
    EXPECT_EQ(engine::desktop::KeyFromSdl(SDLK_ESCAPE), KeyCode::Escape);
    EXPECT_EQ(engine::desktop::KeyFromSdl(SDLK_END), KeyCode::End);
    EXPECT_EQ(engine::desktop::KeyFromSdl(SDLK_HOME), KeyCode::Home);
    EXPECT_EQ(engine::desktop::KeyFromSdl(SDLK_k), KeyCode::K);
    EXPECT_EQ(engine::desktop::KeyFromSdl(SDLK_7), KeyCode::Alpha7);
    EXPECT_EQ(engine::desktop::KeyFromSdl(SDLK_F12), KeyCode::F12);
    EXPECT_EQ(engine::desktop::KeyFromSdl(SDLK_CAPSLOCK), KeyCode::None);

    engine::desktop::SdlInputSource src;
    const Viewport vp{100, 0, 540, 960};
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100 + 20;
    e.button.y = 960 - 30;
    src.Handle(e, vp, 1.0f);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_END;
    src.Handle(e, vp, 1.0f);
    engine::InputFrame f;
    src.Poll(f, 0);
    EXPECT_TRUE(f.pointerHeld);
    EXPECT_FLOAT_EQ(f.pointer.x, 20);
    EXPECT_FLOAT_EQ(f.pointer.y, 30);
    EXPECT_EQ(f.keys.count(engine::KeyCode::End), 1u);
    // Focus lost: nothing stays held (the release would never arrive).
    src.ReleaseAll();
    src.Poll(f, 1);
    EXPECT_FALSE(f.pointerHeld);
    EXPECT_TRUE(f.keys.empty());
}

// Presses and releases that arrive between two frames: each change shows for a frame of its own, so
// the game's "down this frame" fires for a click, a tap or a key struck faster than a frame.
TEST(DesktopInput, APressAndReleaseInsideOneFrameAreBothSeen) {
    using engine::Input;
    using engine::KeyCode;
    const Viewport vp{0, 0, 540, 960};
    auto event = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.key.keysym.sym = SDLK_ESCAPE;
        return e;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<Uint32>> framesOfEvents;  // the events that arrive before each frame
        std::string pointer, escape;                      // per frame: D down, H held, U up, . nothing
    } cases[] = {
        {"a quick click", {{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}, {}, {}}, "DU.", "..."},
        {"a double click in one frame", {{SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}, {}, {}, {}, {}},
         "DUDU.", "....."},
        {"a quick Escape", {{SDL_KEYDOWN, SDL_KEYUP}, {}, {}}, "...", "DU."},
        {"a held click and a click and Escape", {{SDL_MOUSEBUTTONDOWN}, {SDL_KEYDOWN}, {SDL_MOUSEBUTTONUP, SDL_KEYUP}, {}}, "DHU.", ".DU."},
        {"a release and a press again between frames", {{SDL_MOUSEBUTTONDOWN}, {SDL_MOUSEBUTTONUP, SDL_MOUSEBUTTONDOWN}, {}, {SDL_MOUSEBUTTONUP}, {}},
         "DUDU.", "....."},
    };
    for (const Case& c : cases) {
        Input::Reset();
        auto src = std::make_shared<engine::desktop::SdlInputSource>();
        Input::SetSource(src);
        std::string pointer, escape;
        for (size_t f = 0; f < c.framesOfEvents.size(); ++f) {
            for (Uint32 type : c.framesOfEvents[f]) src->Handle(event(type), vp, 1.0f);
            Input::BeginFrame(int(f));
            auto mark = [](bool down, bool held, bool up) { return down ? 'D' : up ? 'U' : held ? 'H' : '.'; };
            pointer += mark(Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0));
            escape += mark(Input::GetKeyDown(KeyCode::Escape), Input::GetKey(KeyCode::Escape), Input::GetKeyUp(KeyCode::Escape));
        }
        EXPECT_EQ(pointer, c.pointer) << c.what;
        EXPECT_EQ(escape, c.escape) << c.what;
    }
    Input::Reset();
}

double Area(const std::vector<engine::Vector2>& tris) {
    double a = 0;
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const auto p = tris[i], q = tris[i + 1], r = tris[i + 2];
        a += std::fabs(double((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y))) * 0.5;
    }
    return a;
}

TEST(DesktopSprites, AFillAmountCutsEachShapeToThatShare) {
    // (Frames and stars are left out: their area does not grow evenly from the left.)
    for (const char* shape : {"rect", "roundrect", "circle", "no_such_shape"}) {
        const double whole = Area(engine::gfx::SpriteShapeTriangles(shape, -50, -20, 100, 40, 1));
        ASSERT_GT(whole, 0) << shape;
        for (float fill : {0.25f, 0.5f, 0.8f}) {
            const double part = Area(engine::gfx::SpriteShapeTriangles(shape, -50, -20, 100, 40, fill));
            // Round corners and polygons make the share close, not exact.
            EXPECT_NEAR(part / whole, fill, 0.06) << shape << " at " << fill;
        }
        EXPECT_TRUE(engine::gfx::SpriteShapeTriangles(shape, -50, -20, 100, 40, 0).empty()) << shape;
    }
    // The circle empties clockwise from twelve o'clock: a quarter fill lies in the top-right quarter.
    for (const auto& p : engine::gfx::SpriteShapeTriangles("circle", -50, -50, 100, 100, 0.25f)) {
        EXPECT_GE(p.x, -1e-3);
        EXPECT_GE(p.y, -1e-3);
    }
}

TEST(DesktopSprites, EveryInterfaceIconIsAStackOfShapesInsideItsBox) {
    engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
    engine::SpriteSheet::Reload();
    for (const char* name : {"icon_coin", "icon_star", "icon_lock", "icon_ad", "icon_settings", "icon_pause"}) {
        const engine::SpriteDef* def = engine::SpriteSheet::Find(name);
        ASSERT_TRUE(def) << name;
        ASSERT_GE(def->layers.size(), 2u) << name;
        double covered = 0;
        for (const auto& layer : def->layers) {
            const auto tris = engine::gfx::LayerTriangles(layer, -50, -50, 100, 100, 1);
            covered += Area(tris);
            for (const auto& p : tris) {
                EXPECT_GE(p.x, -50.5f) << name;
                EXPECT_LE(p.x, 50.5f) << name;
                EXPECT_GE(p.y, -50.5f) << name;
                EXPECT_LE(p.y, 50.5f) << name;
            }
            // Cut to a fill amount, every layer keeps only what lies left of the cut.
            for (const auto& p : engine::gfx::LayerTriangles(layer, -50, -50, 100, 100, 0.3f)) EXPECT_LE(p.x, -20 + 1e-3f) << name;
        }
        // A readable icon covers a good part of its box (layers overlap, so this can pass 100 %).
        EXPECT_GT(covered, 100 * 100 * 0.25) << name;
    }
    // The settings gear: its teeth are turned about the icon's centre, so they stay on the rim.
    const auto* gear = engine::SpriteSheet::Find("icon_settings");
    const auto tooth = engine::gfx::LayerTriangles(gear->layers[2], -50, -50, 100, 100, 1);  // 90 degrees: the left one
    for (const auto& p : tooth) EXPECT_LT(p.x, -20) << p.x;
}

TEST(DesktopSprites, AnOutlinedTextCarriesItsDarkRimInItsOwnImage) {
    // A 4 x 6 pixel "letter" (white, opaque) in a 10 x 12 text image, rimmed 2 pixels.
    const int w = 10, h = 12;
    std::vector<uint8_t> text(size_t(w * h * 4), 0);
    for (int y = 3; y < 9; ++y)
        for (int x = 3; x < 7; ++x) {
            uint8_t* p = &text[size_t((y * w + x) * 4)];
            p[0] = p[1] = p[2] = p[3] = 255;
        }
    const engine::gfx::RimmedText rimmed = engine::gfx::SetRimInto(text.data(), w, h, w * 4, 2.0f);
    ASSERT_GT(rimmed.pad, 3);  // the drop below reaches 1.8 rims
    ASSERT_EQ(rimmed.width, w + 2 * rimmed.pad);
    ASSERT_EQ(rimmed.height, h + 2 * rimmed.pad);
    ASSERT_EQ(rimmed.rgba.size(), size_t(rimmed.width * rimmed.height * 4));
    // A pixel of the result by the source image's coordinates (rows run down).
    auto at = [&](int x, int y) { return &rimmed.rgba[size_t(((y + rimmed.pad) * rimmed.width + x + rimmed.pad) * 4)]; };
    // The letter itself: white and opaque.
    EXPECT_EQ(at(4, 5)[0], 255);
    EXPECT_EQ(at(4, 5)[3], 255);
    // Two pixels out on each side: the near-black rim, mostly opaque.
    for (const auto& [x, y] : {std::pair{1, 5}, std::pair{8, 5}, std::pair{4, 1}, std::pair{4, 10}}) {
        EXPECT_GT(at(x, y)[3], 150) << x << "," << y;
        EXPECT_LT(at(x, y)[0], 40) << x << "," << y;
    }
    // The drop falls below the letter (further down the rows), not above it.
    EXPECT_GT(at(5, 11)[3], 100);
    EXPECT_EQ(at(5, 0)[3], 0);
    // Away from the letter nothing at all, to the image's edge.
    EXPECT_EQ(at(-rimmed.pad, -rimmed.pad)[3], 0);
    EXPECT_EQ(at(w + rimmed.pad - 1, h + rimmed.pad - 1)[3], 0);
    EXPECT_EQ(at(9, 5)[3], 0);
}

TEST(DesktopSprites, LabelsSnapToTheSheetsTypeScale) {
    engine::SpriteSheetData d;
    d.typeScale = {24, 28, 36, 44};
    struct Case {
        int asked, set;
    } cases[] = {{24, 24}, {25, 24}, {26, 28}, {32, 36}, {40, 44}, {200, 44}, {4, 24}};
    for (const auto& c : cases) EXPECT_EQ(d.SnapFontSize(c.asked), c.set) << c.asked;
    d.typeScale.clear();
    EXPECT_EQ(d.SnapFontSize(33), 33);  // no scale: as written
}

// Highest and lowest points of a posed figure (the corners of its unit-shape parts).
std::pair<float, float> FigureHeightRange(const engine::RunnerFigure& fig, const engine::gfx::FigurePose& pose) {
    std::vector<engine::gfx::FigurePart> parts;
    engine::gfx::BuildFigure(fig, pose, glm::mat4(1.0f), parts);
    float top = -1e9f, bottom = 1e9f;
    for (const auto& part : parts)
        for (int c = 0; c < 8; ++c) {
            const glm::vec4 p = part.model * glm::vec4((c & 1) ? 0.5f : -0.5f, (c & 2) ? 0.5f : -0.5f, (c & 4) ? 0.5f : -0.5f, 1);
            top = std::max(top, p.y);
            bottom = std::min(bottom, p.y);
        }
    return {top, bottom};
}

TEST(DesktopFigure, PosesFitWhatTheRunnerDoes) {
    using engine::gfx::PoseAt;
    using engine::gfx::PoseKind;
    engine::RunnerFigure fig;  // 1.8 m, hands held at (0, 1.3, 0.25)
    // Standing it is as tall as it is meant to be, feet on the ground.
    const auto [standTop, standBottom] = FigureHeightRange(fig, PoseAt(PoseKind::Stand, 0, 0, 0, 0));
    EXPECT_NEAR(standTop, 1.8f, 0.08f);
    EXPECT_NEAR(standBottom, 0.0f, 0.05f);
    // Sliding it passes under the slide's beam (its underside is at 1.29 m) with room to spare, where a
    // runner who does not slide would hit it.
    const auto [slideTop, slideBottom] = FigureHeightRange(fig, PoseAt(PoseKind::Slide, 0.3f, 0.5f, 0, 6));
    EXPECT_LT(slideTop, 1.0f);
    EXPECT_GT(slideBottom, -0.1f);
    EXPECT_GT(FigureHeightRange(fig, PoseAt(PoseKind::Run, 0, 0, 1.0f, 6)).first, 1.4f);
    // Mid-jump the feet leave the ground.
    EXPECT_GT(FigureHeightRange(fig, PoseAt(PoseKind::Jump, 0.4f, 0.5f, 0, 6)).second, 0.25f);
    // The hands of a pose: its two small spheres.
    auto handsOf = [&](const engine::gfx::FigurePose& pose) {
        std::vector<engine::gfx::FigurePart> parts;
        engine::gfx::BuildFigure(fig, pose, glm::mat4(1.0f), parts);
        std::vector<glm::vec3> hands;
        for (const auto& part : parts)
            if (part.shape == engine::gfx::FigurePart::Sphere && glm::length(glm::vec3(part.model[0])) < 0.2f)
                hands.push_back(glm::vec3(part.model[3]));
        return hands;
    };
    // Hanging poses hold on where the game hangs the runner.
    const auto hands = handsOf(PoseAt(PoseKind::Swing, 0.6f, 0.5f, 0, 6));
    ASSERT_EQ(hands.size(), 2u);
    const glm::vec3 mid = (hands[0] + hands[1]) * 0.5f;
    EXPECT_NEAR(mid.y, fig.handAnchor.y, 0.01f);
    EXPECT_NEAR(mid.z, fig.handAnchor.z, 0.01f);
    // Swinging it hangs from the bar, arms up to it and the body below it, trailing behind on the back
    // swing and ahead on the front one, as the trapeze's ropes do: never lying back level with the bar.
    for (const auto& [u, side] : {std::pair{0.2f, -1.0f}, {0.5f, 0.0f}, {0.9f, 1.0f}}) {
        const engine::gfx::FigurePose pose = PoseAt(PoseKind::Swing, u * 1.2f, u, 0, 6);
        const auto [top, bottom] = FigureHeightRange(fig, pose);
        EXPECT_LT(top, fig.handAnchor.y + 0.1f) << u;
        EXPECT_LT(bottom, fig.handAnchor.y - (side == 0 ? 1.3f : 0.7f)) << u;
        std::vector<engine::gfx::FigurePart> parts;
        engine::gfx::BuildFigure(fig, pose, glm::mat4(1.0f), parts);
        glm::vec3 centre(0);
        for (const auto& part : parts) centre += glm::vec3(part.model[3]) / float(parts.size());
        if (side != 0) {
            EXPECT_GT((centre.z - fig.handAnchor.z) * side, 0.3f) << u;
        }
    }
    // Skipping the rope, at the top of the hop, the hands stay low beside the body: no arms held out
    // level with the shoulders (1.5 m) as in a T.
    for (const glm::vec3& hand : handsOf(PoseAt(PoseKind::Hop, 0.4f, 0.5f, 0, 6))) {
        EXPECT_LT(hand.y, 1.25f);
        EXPECT_LT(std::fabs(hand.x), 0.5f);
    }
    // Climbing the connector's steps the feet stay on them: the renderer stands the figure on them.
    EXPECT_EQ(PoseAt(PoseKind::Stairs, 0.3f, 0.5f, 1.0f, 3).grounded, 1.0f);
    EXPECT_EQ(engine::gfx::PoseKindFromName("stairs"), PoseKind::Stairs);
}

TEST(DesktopFigure, TheStrideFollowsTheSpeedAndPosesBlend) {
    using engine::gfx::PoseAt;
    using engine::gfx::PoseKind;
    // Quicker steps and a longer stride when running faster; standing still, no stride at all.
    EXPECT_LT(engine::gfx::RunCadence(3), engine::gfx::RunCadence(8));
    const float quarter = 3.14159265f / 2;
    const float slow = PoseAt(PoseKind::Run, 0, 0, quarter, 3).hip[0], fast = PoseAt(PoseKind::Run, 0, 0, quarter, 8).hip[0];
    EXPECT_GT(fast, slow);
    EXPECT_NEAR(PoseAt(PoseKind::Run, 0, 0, quarter, 0).hip[0], 0, 1e-4);
    const auto a = PoseAt(PoseKind::Run, 0, 0, quarter, 6), b = PoseAt(PoseKind::Slide, 0, 0, 0, 6);
    EXPECT_FLOAT_EQ(engine::gfx::Blend(a, b, 0).bodyPitch, a.bodyPitch);
    EXPECT_FLOAT_EQ(engine::gfx::Blend(a, b, 1).bodyPitch, b.bodyPitch);
    EXPECT_FLOAT_EQ(engine::gfx::Blend(a, b, 0.5f).rootY, (a.rootY + b.rootY) / 2);
    struct Name {
        const char* name;
        PoseKind kind;
    } names[] = {{"slide", PoseKind::Slide}, {"swing", PoseKind::Swing}, {"fall", PoseKind::Fall}, {"nonsense", PoseKind::Run}};
    for (const auto& n : names) EXPECT_EQ(engine::gfx::PoseKindFromName(n.name), n.kind) << n.name;
}

// A skipping rope turns steadily until its "Turn" state, then is under the feet half-way through it and
// over the top at its end, wherever the steady turning stood when the state began: no frame jumps.
TEST(DesktopRope, TheTurnIsUnderTheFeetHalfWayThroughItsStateAndNeverJumps) {
    constexpr double kFrame = 1.0 / 60;
    constexpr float kTurnLength = 0.6f;  // seconds of the "Turn" state
    auto apart = [](float a, float b) {  // the nearer way round, in turns
        const float d = std::fabs(a - b);
        return std::min(d, 1.0f - d);
    };
    // Where the steady turning stands as the state begins: over the top, beside, and either side of
    // under the feet, where the nearer way round changes direction.
    for (const float before : {0.0f, 0.25f, 0.49f, 0.51f, 0.75f, 0.99f}) {
        SCOPED_TRACE(before);
        engine::gfx::RopeTurn rope;
        constexpr int kSteady = 12;
        double now = 10 * engine::gfx::RopeTurn::kSeconds + before * engine::gfx::RopeTurn::kSeconds - kSteady * kFrame;
        float last = 0;
        for (int f = 0; f <= kSteady; ++f, now += kFrame) last = rope.Advance(false, 0, now);
        EXPECT_LT(apart(last, before), 1e-3f);
        const int turnFrames = int(std::lround(kTurnLength / kFrame));
        float worstStep = 0;
        for (int f = 1; f <= turnFrames + 20; ++f, now += kFrame) {
            const bool turning = f <= turnFrames;
            const float t = float(f) / float(turnFrames);
            const float phase = rope.Advance(turning, turning ? t : 0, now);
            worstStep = std::max(worstStep, apart(phase, last));
            if (f == turnFrames / 2) {
                EXPECT_NEAR(phase, 0.5f, 1e-4f) << "half-way through the state";
            }
            if (f == turnFrames) {
                EXPECT_LT(apart(phase, 0.0f), 1e-4f) << "at the state's end";
            }
            last = phase;
        }
        // A steady turn moves 1/48 of a turn a frame; making up half a turn over the state's first half
        // is at most about three times that. A jump to where the state starts would be up to half a turn.
        EXPECT_LT(worstStep, 0.07f);
    }
}

TEST(DesktopPng, WritesWhatItReadsBackAndReportsWhatFails) {
    const testsupport::TempDir tmp("cadence-png");
    const auto& dir = tmp.path();
    engine::gfx::RgbImage img;
    img.width = 3;
    img.height = 2;
    img.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::string error;
    ASSERT_TRUE(engine::gfx::WritePng((dir / "a.png").string(), img, error)) << error;
    engine::gfx::RgbImage back;
    ASSERT_TRUE(engine::gfx::ReadPng((dir / "a.png").string(), back, error)) << error;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, img.pixels);

    EXPECT_FALSE(engine::gfx::WritePng((dir / "missing" / "b.png").string(), img, error));
    EXPECT_NE(error.find("missing/b.png"), std::string::npos) << error;
    {
        std::FILE* f = std::fopen((dir / "not.png").string().c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("this is text", f);
        std::fclose(f);
    }
    EXPECT_FALSE(engine::gfx::ReadPng((dir / "not.png").string(), back, error));
    EXPECT_NE(error.find("not.png"), std::string::npos) << error;
}

// The picture's way to the screen as the clock counts it: the usual frame's, not a held-up one's, never
// past the bound a loaded machine would drag it to, and nothing until enough frames were seen.
TEST(DisplayDelay, TheUsualFramesWayToTheScreenBoundedAndNoneUntilKnown) {
    const double bound = 2.0 / 60;
    struct Case {
        const char* what;
        std::vector<double> frames;
        double expected;
    };
    std::vector<double> steady(40, 0.017), spiky, loaded, few(engine::desktop::DisplayDelay::kLeast - 1, 0.017), junk = steady;
    for (int i = 0; i < 40; ++i) spiky.push_back(i % 4 == 3 ? 0.098 : 0.015 + 0.001 * (i % 3));
    for (int i = 0; i < 40; ++i) loaded.push_back(0.028 + 0.024 * (i % 2));  // 28 and 52 ms
    for (double bad : {-0.01, 5.0, std::nan("")}) junk.push_back(bad);
    const Case cases[] = {
        {"steady frames", steady, 0.017},
        {"one frame in four held up to 98 ms", spiky, 0.016},
        {"a loaded machine: 28-52 ms, held to two refresh periods", loaded, bound},
        {"too few frames: none", few, 0.0},
        {"nonsense times are no measurement", junk, 0.017},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::desktop::DisplayDelay d;
        for (double f : c.frames) d.Add(f);
        EXPECT_NEAR(d.Estimate(bound), c.expected, 1e-9);
    }
    // Only the last frames count: after a loaded stretch, steady frames bring it back.
    engine::desktop::DisplayDelay d;
    for (double f : loaded) d.Add(f);
    for (double f : steady) d.Add(f);
    EXPECT_NEAR(d.Estimate(bound), 0.017, 1e-9);
}

TEST(DesktopAudio, WithoutASoundDeviceTheSongPlaysSilentlyOnTheFrameClock) {
    // A machine with no sound card (SDL finds no driver): the game must not stall waiting for a song
    // position that never moves.
    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    auto clip = std::make_shared<engine::AudioClip>("tone", 1, 1000, std::vector<float>(3000, 0.0f));
    engine::DesktopAudioOutput out;
    out.Play(clip, 0.5);
    EXPECT_TRUE(out.silent());
    EXPECT_TRUE(out.isPlaying());
    EXPECT_DOUBLE_EQ(out.time(), 0.5);
    out.Advance(1.0);
    EXPECT_DOUBLE_EQ(out.time(), 1.5);
    out.Advance(2.0);  // past the end: stopped and rewound, as with a device
    EXPECT_FALSE(out.isPlaying());
    ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
