#include "app/desktop/DesktopFrontend.h"

#include "app/desktop/ImGuiConsoleGui.h"
#include "console/GMCommandMobileConsole.h"
#include "data/GameSettings.h"
#include "platform/FrameDisplay.h"
#include "platform/audio/AudioSource.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/Visuals.h"
#include "platform/World.h"
#include "platform/desktop/SdlAudioOutput.h"
#include "platform/desktop/SdlInput.h"
#include "platform/gfx/PngFile.h"
#include "platform/gfx/UiRenderer.h"
#include "platform/gfx/WorldRenderer.h"
#include "platform/ui/UIRoot.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <thread>

namespace cadence {

namespace {

constexpr float kAspect = engine::UIRoot::kVirtualWidth / engine::UIRoot::kVirtualHeight;
// A desktop's window opens landscape; a phone's shape is asked for with --window-size 540x960.
constexpr int kDefaultWindowWidth = 1280, kDefaultWindowHeight = 720;
// What the picture shows when there is no game camera (the main screen covers it anyway).
constexpr engine::Color kNoCameraColor{0.06f, 0.07f, 0.12f, 1};

// What the picture answers in the game: the beat's light at the game clock (strong beats brighter)
// and the finish once the level is won. Read here, in the window only. Out of a level, the world a
// scene shows (the song list's) pulses by the light its camera is given.
engine::gfx::WorldCues ReadWorldCues(const PlayClock* game) {
    engine::gfx::WorldCues cues;
    if (!game || !game->InLevel()) {
        if (const engine::Camera* cam = engine::Camera::main(); cam && cam->beatLight >= 0) cues.beat = cam->beatLight;
        return cues;
    }
    cues.finished = game->Won();
    if (!game->Started()) return cues;
    cues.beat = game->BeatLight();
    return cues;
}

// A window at (x, y) of that size shows at least a corner the player can grab on some display.
bool OnSomeDisplay(int x, int y, int w, int h) {
    const SDL_Rect window{x, y, w, h};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds, overlap;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        if (SDL_IntersectRect(&window, &bounds, &overlap) && overlap.w >= 64 && overlap.h >= 32) return true;
    }
    return false;
}

// The window's icon: the game's own, rendered into packaging/icons (a checkout) and installed into the
// icon theme (share/icons/hicolor beside share/cadencerun). Looked for from the shipped assets' folder;
// a window without it only loses its picture in the task bar.
void SetIcon(SDL_Window* window) {
    namespace fs = std::filesystem;
    for (const std::string& root : engine::Resources::SearchRoots()) {
        const fs::path assets(root);
        for (const fs::path& file : {assets / ".." / "packaging" / "icons" / "64x64" / "cadencerun.png",
                                     assets / ".." / ".." / "icons" / "hicolor" / "64x64" / "apps" / "cadencerun.png"}) {
            std::error_code ec;
            if (!fs::exists(file, ec)) continue;
            engine::gfx::RgbImage img;
            std::string error;
            if (!engine::gfx::ReadPng(file.string(), img, error, /*keepAlpha=*/true)) {
                engine::Debug::LogWarning("window: the icon " + file.string() + " cannot be read: " + error);
                return;
            }
            const int channels = img.alpha ? 4 : 3;
            SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(img.pixels.data(), img.width, img.height, channels * 8,
                                                                   img.width * channels,
                                                                   img.alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
            if (!icon) return;
            SDL_SetWindowIcon(window, icon);  // SDL copies the pixels
            SDL_FreeSurface(icon);
            return;
        }
    }
}

}  // namespace

bool DisplayAvailable(std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
        if (reason.empty()) reason = "no video device";
        return false;
    }
    // With no display SDL settles for its "offscreen" driver: a window nobody can see, that would play
    // on unattended. That is no display, unless it was asked for by name (SDL_VIDEODRIVER).
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        reason = "only SDL's \"" + driver + "\" video driver started";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Left started for the window to come: quitting would unload the X11 libraries SDL opened, and
    // what they keep until exit would then be reported from libraries no longer there to name.
    return true;
}

struct DesktopFrontend::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool videoStarted = false;
    bool imgui = false, imguiSdl = false, imguiGl = false;
    std::unique_ptr<engine::gfx::WorldRenderer> world;
    std::unique_ptr<engine::gfx::UiRenderer> ui;
    std::shared_ptr<engine::desktop::SdlInputSource> input;
    bool inputInstalled = false;
    int renderSystem = 0;
    // The interface's area in the window (drawable pixels from the top-left); the world fills the window.
    engine::desktop::Viewport viewport;
    int drawableW = 1, drawableH = 1;
    // The window's size and place as the player last left it out of fullscreen, stored when it closes.
    struct Place {
        int w = 0, h = 0, x = 0, y = 0;
    } place;
    bool placeChanged = false;
    float pixelScale = 1;
    ImGuiConsoleGui consoleGui;
    int settingsListener = 0;
    bool showFrameRate = false;
};

DesktopFrontend::DesktopFrontend(WindowOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    std::stable_sort(options_.screenshots.begin(), options_.screenshots.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

DesktopFrontend::~DesktopFrontend() { Close(); }

double DesktopFrontend::nextScreenshotAt() const {
    return nextShot_ < options_.screenshots.size() ? options_.screenshots[nextShot_].first : -1;
}

bool DesktopFrontend::Open(std::string& error) {
    Impl& m = *impl_;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    m.videoStarted = true;
    // A gamepad is welcome, not needed: without its subsystem the game plays on the mouse and keys.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        engine::Debug::LogWarning(std::string("Gamepad: no game-controller support: ") + SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // --window-size for this run; else the size and place the player left the window at; else landscape.
    const GameSettings& stored = GameSettings::Current();
    int width = options_.width, height = options_.height;
    int x = int(SDL_WINDOWPOS_CENTERED), y = int(SDL_WINDOWPOS_CENTERED);
    if (width <= 0 || height <= 0) {
        width = kDefaultWindowWidth;
        height = kDefaultWindowHeight;
        if (stored.windowWidth > 0) {
            width = stored.windowWidth;
            height = stored.windowHeight;
            // A place off every display (a monitor unplugged since) is no place: centred instead.
            if (OnSomeDisplay(stored.windowX, stored.windowY, width, height)) {
                x = stored.windowX;
                y = stored.windowY;
            }
        }
    }
    m.window = SDL_CreateWindow("Cadence Run", x, y, std::max(width, 90), std::max(height, 160),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!m.window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        Close();
        return false;
    }
    SDL_SetWindowMinimumSize(m.window, 90, 160);
    SetIcon(m.window);
    m.gl = SDL_GL_CreateContext(m.window);
    if (!m.gl) {
        error = std::string("no OpenGL 3.3 context: ") + SDL_GetError();
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(m.window, m.gl);
    if (SDL_GL_SetSwapInterval(options_.vsync ? 1 : 0) != 0 && options_.vsync)
        limiter_ = true;  // no vsync to be had: keep time with the clock instead
    std::string why;
    m.world = std::make_unique<engine::gfx::WorldRenderer>();
    m.ui = std::make_unique<engine::gfx::UiRenderer>();
    if (!m.world->Init(why) || !m.ui->Init(engine::gfx::DefaultFontPath(), why)) {
        error = "renderer: " + why;
        Close();
        return false;
    }
    engine::Camera::picturesDrawn = true;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    m.imgui = true;
    ImGui::GetIO().IniFilename = nullptr;  // the console places its own windows
    ImGui::StyleColorsDark();
    m.imguiSdl = ImGui_ImplSDL2_InitForOpenGL(m.window, m.gl);
    m.imguiGl = ImGui_ImplOpenGL3_Init("#version 330");
    if (!m.imguiSdl || !m.imguiGl) {
        error = "Dear ImGui could not start on this context";
        Close();
        return false;
    }

    // A recorded input file or the autoplayer, when asked for, stays the finger; otherwise the mouse is.
    m.input = std::make_shared<engine::desktop::SdlInputSource>();
    if (!engine::Input::source()) {
        engine::Input::SetSource(m.input);
        m.inputInstalled = true;
    }
    engine::AudioSource::SetBackendFactory([] { return std::make_unique<engine::DesktopAudioOutput>(); });
    engine::SdlAudioOutput::InstallBusDevice();
    m.renderSystem = engine::World::Get().AddSystem(engine::FramePhase::Render, [this] { Render(); });
    SDL_RaiseWindow(m.window);  // to the front with the keyboard, as a game starting up expects
    // The player's window settings, now and whenever they change (the settings popup, F11).
    ApplySettings(GameSettings::Current());
    m.settingsListener = GameSettings::AddListener([this](const GameSettings& s) { ApplySettings(s); });

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    engine::Debug::Log(std::string("window: OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
                       (renderer ? renderer : "?"));
    return true;
}

void DesktopFrontend::RememberPlace() {
    Impl& m = *impl_;
    // A size asked for on the command line is that run's; fullscreen is no window size.
    if (!m.window || (options_.width > 0 && options_.height > 0)) return;
    if (SDL_GetWindowFlags(m.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
    Impl::Place p;
    SDL_GetWindowSize(m.window, &p.w, &p.h);
    SDL_GetWindowPosition(m.window, &p.x, &p.y);
    if (p.w < 90 || p.h < 160) return;
    const GameSettings& stored = GameSettings::Current();
    m.place = p;
    m.placeChanged = p.w != stored.windowWidth || p.h != stored.windowHeight || p.x != stored.windowX || p.y != stored.windowY;
}

void DesktopFrontend::ApplySettings(const GameSettings& s) {
    Impl& m = *impl_;
    if (!m.window) return;
    const bool full = (SDL_GetWindowFlags(m.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (full != s.fullscreen) {
        if (SDL_SetWindowFullscreen(m.window, s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            engine::Debug::LogError(std::string("window: cannot change to ") + (s.fullscreen ? "fullscreen" : "a window") + ": " + SDL_GetError());
        int w = 0, h = 0;
        SDL_GetWindowSize(m.window, &w, &h);
        engine::Trace::Write("window_mode", {{"fullscreen", s.fullscreen}, {"size", {w, h}}});
    }
    // --no-vsync is asked for one run (frame-rate measurements) and wins over the stored setting.
    if (options_.vsync && !limiter_) SDL_GL_SetSwapInterval(s.vsync ? 1 : 0);
    m.showFrameRate = s.showFrameRate;
}

void DesktopFrontend::Close() {
    Impl& m = *impl_;
    RememberPlace();  // where it stands as it closes (no window manager need tell of a move)
    if (m.placeChanged && !GameSettings::StoreWindow(m.place.w, m.place.h, m.place.x, m.place.y))
        engine::Debug::LogWarning("window: its size and place could not be stored");
    m.placeChanged = false;
    // What the app runs for the window (an import under way) finishes before the window goes.
    if (options_.closing) options_.closing();
    if (m.settingsListener) GameSettings::RemoveListener(m.settingsListener);
    m.settingsListener = 0;
    if (m.renderSystem) engine::World::Get().RemoveSystem(m.renderSystem);
    m.renderSystem = 0;
    engine::FrameDisplay::Clear();
    if (m.inputInstalled && engine::Input::source() == m.input) engine::Input::SetSource(nullptr);
    m.inputInstalled = false;
    if (m.window) engine::AudioSource::SetBackendFactory(nullptr);
    if (m.window) engine::SdlAudioOutput::RemoveBusDevice();
    if (m.gl) SDL_GL_MakeCurrent(m.window, m.gl);
    if (m.imguiGl) ImGui_ImplOpenGL3_Shutdown();
    if (m.imguiSdl) ImGui_ImplSDL2_Shutdown();
    if (m.imgui) ImGui::DestroyContext();
    m.imgui = m.imguiSdl = m.imguiGl = false;
    if (m.gl) {
        // GL objects go while their context is still current.
        m.world.reset();
        engine::Camera::picturesDrawn = false;
        m.ui.reset();
        SDL_GL_DeleteContext(m.gl);
        m.gl = nullptr;
    }
    if (m.window) SDL_DestroyWindow(m.window);
    m.window = nullptr;
    // SDL's video stays started until the process ends: quitting it unloads the GL driver, whose own
    // leftovers would then be reported at exit from a library no longer there to name.
    m.videoStarted = false;
}

bool DesktopFrontend::BeginFrame(double& dt) {
    Impl& m = *impl_;
    if (!m.window) return false;
    const double period = 1.0 / (engine::Time::targetFrameRate > 0 ? engine::Time::targetFrameRate : 60);
    if (limiter_ && !first_) std::this_thread::sleep_until(lastStart_ + std::chrono::duration<double>(period));
    const auto now = std::chrono::steady_clock::now();
    double real = first_ ? period : std::chrono::duration<double>(now - lastStart_).count();
    lastStart_ = now;
    // Starting a sound device holds the frame up before the song begins; that wait is not game time.
    const double opening = engine::SdlAudioOutput::TakeOpeningSeconds();
    audioOpeningSeconds_ += opening;
    real = std::max(real - opening, 0.0);
    if (!first_ && options_.vsync && !limiter_ && options_.fixedStep <= 0 && probeFrames_ < 90) {
        // Some displays (a virtual X server) give no vsync at all: noticed, the clock keeps the pace.
        if (++probeFrames_ > 30) probeSeconds_ += real;
        if (probeFrames_ == 90 && probeSeconds_ / 60.0 < period * 0.6) limiter_ = true;
    }
    first_ = false;
    // Where this frame's picture will be when it reaches the screen, for the clock and for what is timed
    // against the picture.
    frameDisplay_ = display_.Estimate(DisplayBound());
    engine::FrameDisplay::Set(std::chrono::duration<double>(now.time_since_epoch()).count(), frameDisplay_);
    Measure(real);
    dt = options_.fixedStep > 0 ? options_.fixedStep : FollowSong(real);

    SDL_Event e;
    ImGuiIO& io = ImGui::GetIO();
    m.input->SetPointerBlocked(io.WantCaptureMouse);
    m.input->SetKeysBlocked(io.WantTextInput);
    if (options_.everyFrame) options_.everyFrame();
    while (SDL_PollEvent(&e)) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        if (e.type == SDL_QUIT) closed_ = true;
        if (e.type == SDL_DROPFILE && e.drop.file) {
            if (options_.fileDropped) options_.fileDropped(e.drop.file);
            SDL_free(e.drop.file);
        }
        if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(m.window)) {
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // As a phone sends the game to the background: the engine tells the application
                    // (OnApplicationPause) when the input's focus changes, so a recording keeps it too.
                    engine::Input::SetWindowFocus(false);
                    m.input->ReleaseAll();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: engine::Input::SetWindowFocus(true); break;
                case SDL_WINDOWEVENT_MOVED:
                case SDL_WINDOWEVENT_SIZE_CHANGED: RememberPlace(); break;
                default: break;
            }
        }
        m.input->Handle(e, m.viewport, m.pixelScale);
    }
    // The game asked to quit (Application::Quit): the same as closing the window.
    if (engine::Application::quitRequested()) closed_ = true;
    if (closed_) return false;

    int ww = 1, wh = 1;
    SDL_GetWindowSize(m.window, &ww, &wh);
    SDL_GL_GetDrawableSize(m.window, &m.drawableW, &m.drawableH);
    m.pixelScale = ww > 0 ? float(m.drawableW) / float(ww) : 1.0f;
    // The world takes the whole window; the interface the area its fit asks for.
    engine::Screen::SetWindowSize(m.drawableW, m.drawableH);
    m.viewport = engine::Screen::interfaceFit() == engine::Screen::InterfaceFit::Window
                     ? engine::desktop::Viewport{0, 0, m.drawableW, m.drawableH}
                     : engine::desktop::FitViewport(m.drawableW, m.drawableH, kAspect);
    engine::Screen::SetSize(m.viewport.width, m.viewport.height);
    engine::Screen::SetInterfaceOrigin(m.viewport.x, m.drawableH - (m.viewport.y + m.viewport.height));
    float ddpi = 0;
    if (SDL_GetDisplayDPI(std::max(0, SDL_GetWindowDisplayIndex(m.window)), &ddpi, nullptr, nullptr) != 0) ddpi = 0;
    engine::Screen::SetDpi(ddpi);  // 0 means unknown: 96
    return true;
}

double DesktopFrontend::DisplayBound() const {
    int hz = 0;
    SDL_DisplayMode mode;
    if (impl_->window && SDL_GetWindowDisplayMode(impl_->window, &mode) == 0) hz = mode.refresh_rate;
    // A display that gives no rate (a virtual X server) is taken at the frame rate the game asks for.
    if (hz <= 0) hz = engine::Time::targetFrameRate > 0 ? engine::Time::targetFrameRate : 60;
    return 2.0 / hz;
}

double DesktopFrontend::FollowSong(double frameSeconds) {
    const PlayClock* game = options_.game;
    engine::AudioSource* song = game ? game->Song() : nullptr;
    const bool follow = game && game->InProgress() && song && song->followsDevice();
    frameFollowed_ = follow;
    if (!follow) {
        following_ = false;
        return frameSeconds;
    }
    if (!following_) {
        // The song (re)started: from here the clock and the song go together.
        divergence_ = 0;
        follower_.Engage();
    }
    following_ = true;
    frameHeard_ = song->heardTime() - GameSettings::Current().audioOffsetMs / 1000.0;
    // The world is placed for the moment this frame will be on the screen, when the listener will have
    // heard that much more of the song: the estimated way to the screen (a steady figure from the last
    // frames, so the clock does not shake with a loaded machine's frame-to-frame swings), plus the
    // player's visual offset for a display that lags beyond it.
    frameLead_ = frameDisplay_ + GameSettings::Current().visualOffsetMs / 1000.0;
    // Where the clock would stand after a plain step, in song time, against where the song will be
    // when the frame is shown.
    const double wouldBe = double(game->Timer()) + divergence_ + frameSeconds;
    return follower_.Steer(frameSeconds, frameHeard_ + frameLead_ - wouldBe);
}

void DesktopFrontend::Render() {
    Impl& m = *impl_;
    if (!m.window) return;
    const auto& vp = m.viewport;
    // The world fills the window whatever its shape (its field of view widens with the window).
    glViewport(0, 0, m.drawableW, m.drawableH);
    glDisable(GL_SCISSOR_TEST);
    m.world->SetCues(ReadWorldCues(options_.game));
    m.world->Draw(m.drawableW, m.drawableH, kNoCameraColor);
    // The interface over it, in its own area (OpenGL counts rows from the bottom).
    glViewport(vp.x, m.drawableH - (vp.y + vp.height), vp.width, vp.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, m.drawableH - (vp.y + vp.height), vp.width, vp.height);
    m.ui->Draw(vp.width, vp.height);
    glDisable(GL_SCISSOR_TEST);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // ImGui works in window units; the console in the game picture's pixels.
    m.consoleGui.BeginPass(float(vp.x) / m.pixelScale, float(vp.y) / m.pixelScale);
    GMCommandMobileConsole::DrawAll(m.consoleGui);
    if (m.showFrameRate) {
        // The frame rate in the game picture's top-left corner, over everything.
        ImGui::SetNextWindowPos(ImVec2(float(vp.x) / m.pixelScale + 6, float(vp.y) / m.pixelScale + 6));
        ImGui::SetNextWindowBgAlpha(0.5f);
        ImGui::Begin("##fps", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
        ImGui::Text("%.0f fps", double(ImGui::GetIO().Framerate));
        ImGui::End();
    }
    ImGui::Render();
    glViewport(0, 0, m.drawableW, m.drawableH);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void DesktopFrontend::EndFrame() {
    Impl& m = *impl_;
    if (!m.window) return;
    shotThisFrame_ = false;
    while (nextShot_ < options_.screenshots.size() &&
           engine::Time::unscaledTimeAsDouble + 1e-9 >= options_.screenshots[nextShot_].first) {
        TakeScreenshot(options_.screenshots[nextShot_].second);
        ++nextShot_;
        shotThisFrame_ = true;
    }
    SDL_GL_SwapWindow(m.window);
    const auto swapped = std::chrono::steady_clock::now();
    frameShown_ = std::chrono::duration<double>(swapped.time_since_epoch()).count();
    // A screenshot's read-back is no part of a frame's usual way to the screen.
    if (!shotThisFrame_) display_.Add(std::chrono::duration<double>(swapped - lastStart_).count());
    SampleDrift();
    if (options_.stallAt >= 0 && !stalled_ && options_.game && options_.game->InProgress() &&
        options_.game->Timer() >= options_.stallAt) {
        stalled_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

void DesktopFrontend::TakeScreenshot(const std::string& file) {
    Impl& m = *impl_;
    engine::gfx::RgbImage img;
    img.width = m.drawableW;
    img.height = m.drawableH;
    img.pixels.resize(size_t(img.width) * size_t(img.height) * 3);
    std::vector<uint8_t> raw(img.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, img.width, img.height, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    const size_t row = size_t(img.width) * 3;
    for (int y = 0; y < img.height; ++y)
        std::copy_n(raw.data() + size_t(img.height - 1 - y) * row, row, img.pixels.data() + size_t(y) * row);
    std::string error;
    if (!engine::gfx::WritePng(file, img, error)) {
        std::fprintf(stderr, "cadencerun: screenshot: %s\n", error.c_str());
        shotFailed_ = true;
        return;
    }
    std::fprintf(stderr, "cadencerun: screenshot %s (%d x %d) at %.2f s\n", file.c_str(), img.width, img.height,
                 engine::Time::unscaledTimeAsDouble);
}

void DesktopFrontend::Measure(double frameSeconds) {
    // Frames whose start and end both fell in a game in progress.
    if (options_.game && options_.game->InProgress() && wasPlaying_) {
        ++playFrames_;
        playSeconds_ += frameSeconds;
    } else if (!(options_.game && options_.game->InProgress())) {
        ++menuFrames_;
        menuSeconds_ += frameSeconds;
    }
}

void DesktopFrontend::SampleDrift() {
    // Once the frame is shown: its game clock against where the heard song stood as it began, plus the
    // picture's lead (the song where it will be when the frame is on the screen).
    const PlayClock* game = options_.game;
    // A pause is not the end of a game: the drift is read when the game is over.
    const bool playing = game && (game->InProgress() || game->Paused());
    if (playing) {
        engine::AudioSource* song = game->Song();
        if (song && song->isPlaying()) {
            haveDrift_ = true;
            if (frameFollowed_) divergence_ += double(engine::Time::unscaledDeltaTime) - double(engine::Time::deltaTime);
            const double clock = double(game->Timer()) + (frameFollowed_ ? divergence_ : 0.0);
            lastSongTime_ = frameFollowed_ ? frameHeard_ : song->heardTime();
            lastClock_ = clock;
            if (frameFollowed_) {
                // Once a second of song; and every frame while the gap is over 20 ms, and the frame it
                // comes back, so a hitch and its recovery show frame by frame.
                const double gap = frameHeard_ + frameLead_ - clock;
                const bool over = std::fabs(gap) > 0.020;
                // (While the clock waits for a song that just started, it has not locked on yet.)
                const bool second = clock >= nextSyncSecond_ && !follower_.catchingUp();
                if (second || over || syncOver_) {
                    if (second) {
                        syncSamples_.push_back({clock, gap, song->outputLatency(), frameDisplay_, song->latencySource()});
                        nextSyncSecond_ = int(std::floor(clock)) + 1;
                    }
                    // "at": the frame's start on the system's monotonic clock, so that what was heard
                    // can be measured against it from outside the process.
                    engine::Trace::Write("song_sync", {{"timer", game->Timer()},
                                                       {"clock", clock},
                                                       {"at", std::chrono::duration<double>(lastStart_.time_since_epoch()).count()},
                                                       {"shown", frameShown_},
                                                       {"lead", frameLead_},
                                                       {"display", frameDisplay_},
                                                       {"display_source", display_.known() ? "swap times" : "none yet"},
                                                       {"heard", frameHeard_},
                                                       {"gap", gap},
                                                       {"latency", song->outputLatency()},
                                                       {"latency_source", song->latencySource()},
                                                       {"rate", follower_.learntRate()},
                                                       {"sample", second}});
                }
                syncOver_ = over;
            }
        }
    } else if (wasPlaying_ && haveDrift_) {
        gameEnds_.push_back({lastClock_, lastSongTime_});
        haveDrift_ = false;
        nextSyncSecond_ = 0;
    }
    wasPlaying_ = playing;
}

void DesktopFrontend::PrintSummary(std::ostream& out) const {
    const auto flags = out.flags();
    const auto precision = out.precision();
    out << std::fixed << std::setprecision(1);
    if (playSeconds_ > 0)
        out << "cadencerun: window: " << playFrames_ << " frames in " << playSeconds_ << " s of play: "
            << double(playFrames_) / playSeconds_ << " fps (vsync " << (options_.vsync ? "on" : "off") << ", "
            << impl_->drawableW << " x " << impl_->drawableH << ")\n";
    if (menuSeconds_ > 0)
        out << "cadencerun: window: " << menuFrames_ << " frames in " << menuSeconds_ << " s outside a game: "
            << double(menuFrames_) / menuSeconds_ << " fps (vsync " << (options_.vsync ? "on" : "off") << ", "
            << impl_->drawableW << " x " << impl_->drawableH << ")\n";
    std::vector<GameEnd> ends = gameEnds_;
    if (haveDrift_) ends.push_back({lastClock_, lastSongTime_});  // a game still running when the window closed
    out << std::setprecision(3);
    if (audioOpeningSeconds_ > 0)
        out << "cadencerun: window: starting the sound device took " << audioOpeningSeconds_ * 1000.0
            << " ms, left out of the game clock\n";
    for (const auto& s : syncSamples_)
        out << "cadencerun: window: song sync: game clock " << std::setprecision(1) << s.clock << " s, heard "
            << std::showpos << std::setprecision(1) << s.gap * 1000.0 << std::noshowpos << " ms from it (latency "
            << s.latency * 1000.0 << " ms: " << s.source << "; picture " << s.display * 1000.0 << " ms to the screen)\n";
    out << std::setprecision(3);
    for (size_t i = 0; i < ends.size(); ++i)
        out << "cadencerun: window: game " << i + 1 << ": at game clock " << ends[i].clock << " s the song was heard at "
            << ends[i].song << " s (drift " << std::showpos << (ends[i].song - ends[i].clock) * 1000.0 << std::noshowpos
            << " ms)\n";
    out.flags(flags);
    out.precision(precision);
}

}  // namespace cadence
