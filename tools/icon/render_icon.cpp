// Renders one sprite of the interface's sprite sheet to square RGBA PNGs with the game's own interface
// renderer (the one the window draws with), for the game's icon: scripts/make-icon.sh runs it under
// xvfb-run. Each size is drawn at eight times its size into a transparent framebuffer, then averaged
// down, so its edges are smooth; the colours are stored straight (not premultiplied).
//   cadencerun-render-icon ASSETS_DIR SPRITE OUT_DIR SIZE...   writes OUT_DIR/SIZExSIZE/cadencerun.png
#include "platform/GameObject.h"
#include "platform/Resources.h"
#include "platform/World.h"
#include "platform/gfx/PngFile.h"
#include "platform/gfx/UiRenderer.h"
#include "platform/ui/SpriteSheet.h"
#include "platform/ui/UIRoot.h"
#include "platform/ui/UIWidget.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kOversample = 8;

int Fail(const std::string& what) {
    std::fprintf(stderr, "cadencerun-render-icon: %s\n", what.c_str());
    return 1;
}

// The sprite drawn over the whole virtual layout, which the renderer maps onto the whole viewport.
void BuildScene(const std::string& sprite) {
    using namespace engine;
    auto* root = GameObject::Create("UIRoot");
    root->AddComponent<UIRoot>();
    auto* icon = GameObject::Create("Icon");
    icon->transform()->SetParent(root->transform(), false);
    auto* s = icon->AddComponent<UISprite>();
    s->spriteName = sprite;
    s->size = {float(UIRoot::kVirtualWidth), float(UIRoot::kVirtualHeight)};
}

// Pixels of the framebuffer (premultiplied, bottom row first) averaged down to `size`, top row first.
engine::gfx::RgbImage Downsample(const std::vector<unsigned char>& big, int size) {
    const int n = size * kOversample;
    engine::gfx::RgbImage out;
    out.width = out.height = size;
    out.alpha = true;
    out.pixels.assign(size_t(size) * size_t(size) * 4, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < kOversample; ++dy)
                for (int dx = 0; dx < kOversample; ++dx) {
                    const int by = n - 1 - (y * kOversample + dy), bx = x * kOversample + dx;
                    const unsigned char* p = &big[(size_t(by) * size_t(n) + size_t(bx)) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            const double count = kOversample * kOversample, a = sum[3] / count;
            unsigned char* q = &out.pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) q[c] = a > 0 ? (unsigned char)std::min(255.0, sum[c] / count * 255.0 / a + 0.5) : 0;
            q[3] = (unsigned char)(a + 0.5);
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Fail("usage: cadencerun-render-icon ASSETS_DIR SPRITE OUT_DIR SIZE...");
    const std::string assets = argv[1], sprite = argv[2], outDir = argv[3];
    engine::Resources::SetSearchRoots({assets});
    if (!engine::SpriteSheet::Find(sprite)) return Fail("no sprite " + sprite + " in the sprite sheet of " + assets);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(std::string("no video: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("icon", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return Fail(std::string("no window: ") + SDL_GetError());
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) return Fail(std::string("no OpenGL 3.3 context: ") + SDL_GetError());

    int rc = 0;
    {
        engine::gfx::UiRenderer renderer;
        std::string error;
        if (!renderer.Init(engine::gfx::DefaultFontPath(), error)) return Fail(error);
        BuildScene(sprite);
        for (int i = 4; i < argc && rc == 0; ++i) {
            const int size = std::atoi(argv[i]);
            if (size < 8 || size > 1024) {
                rc = Fail(std::string("size ") + argv[i] + ": expected 8..1024");
                break;
            }
            const int n = size * kOversample;
            GLuint fbo = 0, colour = 0;
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glGenTextures(1, &colour);
            glBindTexture(GL_TEXTURE_2D, colour);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                rc = Fail("cannot draw into a " + std::to_string(n) + " pixel framebuffer");
                break;
            }
            glViewport(0, 0, n, n);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            renderer.Draw(n, n);
            std::vector<unsigned char> pixels(size_t(n) * size_t(n) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteTextures(1, &colour);
            glDeleteFramebuffers(1, &fbo);
            if (renderer.drawnWidgets() != 1) {
                rc = Fail("the renderer drew " + std::to_string(renderer.drawnWidgets()) + " widgets, not the icon");
                break;
            }
            const std::string dir = outDir + "/" + std::to_string(size) + "x" + std::to_string(size);
            std::filesystem::create_directories(dir);
            if (!engine::gfx::WritePng(dir + "/cadencerun.png", Downsample(pixels, size), error)) rc = Fail(error);
        }
        engine::World::Get().Reset();
    }
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return rc;
}
