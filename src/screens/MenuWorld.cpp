#include "screens/MenuWorld.h"

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/Visuals.h"
#include "platform/World.h"
#include "screens/MainScreen.h"
#include "screens/SongFacts.h"
#include "screens/SongPreview.h"
#include "sfx/MenuMusic.h"
#include "song/MusicVisualPulse.h"

#include <cmath>

namespace {

// The camera's height over the road, how far down it looks, and how far it sways: a slow walk along
// the road, never quite still, so the list reads over a living world.
constexpr float kEyeHeight = 2.9f;
constexpr float kPitch = 10.0f;
// Glowing orbs over the lanes, as a course's rewards stand, brightening on each beat with the lights.
constexpr int kOrbsPerPiece = 12;
constexpr float kLane = 1.0f;

engine::GameObject* Child(engine::Transform* parent, const std::string& name) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->transform()->SetParent(parent, false);
    return go;
}

}  // namespace

float MenuWorld::BeatLightAt(double songSeconds, double firstBeat, double bpm) {
    if (!(bpm > 0) || songSeconds < firstBeat) return 0;
    const double period = 60.0 / bpm;
    const double since = std::fmod(songSeconds - firstBeat, period);
    return BeatPulse::kStrongBeat * float(std::exp(-double(BeatPulse::kFall) * since));
}

void MenuWorld::Start() {
    if (!engine::Camera::picturesDrawn) {
        SetEnabled(false);  // no picture: nothing to build, nothing to step
        return;
    }
    Build();
}

void MenuWorld::Build() {
    const engine::GameObject* piece = engine::Resources::Load(scenery);
    if (!piece) {
        engine::Debug::LogWarning("menu world: no scenery " + scenery + "; the song list shows the sky alone");
    }
    engine::Transform* root = transform();
    for (int i = 0; piece && i < std::max(1, pieces); ++i) {
        engine::GameObject* p = engine::Instantiate(piece, root);
        p->transform()->SetLocalPosition({0, 0, float(i) * pieceLength});
        for (int k = 0; k < kOrbsPerPiece; ++k) {
            // A gentle wave over the three lanes, as rewards lie on a course.
            const float along = (float(k) + 0.5f) / float(kOrbsPerPiece) * pieceLength - pieceLength * 0.5f;
            engine::GameObject* orb = Child(p->transform(), "Orb");
            orb->transform()->SetLocalPosition({kLane * std::round(std::sin(float(k) * 0.9f + float(i)) * 1.2f), 0.8f, along});
            auto* s = orb->AddComponent<engine::MeshShape>();
            s->shape = engine::ShapeKind::Sphere;
            s->size = {0.42f, 0.42f, 0.42f};
            s->color = {1.0f, 0.83f, 0.3f, 1};
            s->material = "glow";
        }
        pieces_.emplace_back(p->transform());
    }
    engine::GameObject* road = Child(root, "Road");
    auto* r = road->AddComponent<engine::MeshShape>();
    r->size = {3, 0.1f, pieceLength * float(std::max(1, pieces)) + 60};
    r->color = {0.29f, 0.31f, 0.36f, 1};
    r->material = "road";
    road_ = engine::Ref<engine::Transform>(road->transform());

    engine::GameObject* sun = Child(root, "Sun");
    auto* light = sun->AddComponent<engine::Light>();
    light->direction = {0.35f, -1, 0.55f};
    light->color = {1.0f, 0.957f, 0.878f, 1};

    engine::GameObject* cam = Child(root, "Camera");
    cam->tag = "MainCamera";
    auto* c = cam->AddComponent<engine::Camera>();
    c->backgroundColor = sky;
    c->beatLight = 0;
    camera_ = engine::Ref<engine::GameObject>(cam);
    built_ = true;
    Place(0);
}

void MenuWorld::Update() {
    if (!built_) return;
    // Real time: the world drifts on whatever the game's clock does (a popup may stop it).
    travelled_ += driftSpeed * engine::Time::unscaledDeltaTime;
    Place(engine::Time::unscaledTime);
    if (engine::GameObject* cam = camera_.get())
        if (auto* c = cam->GetComponent<engine::Camera>()) c->beatLight = MusicLight();
}

void MenuWorld::Place(float seconds) {
    engine::GameObject* cam = camera_.get();
    if (!cam) return;
    const float z = travelled_;
    cam->transform()->SetLocalPosition({0.7f * std::sin(seconds * 0.11f), kEyeHeight + 0.25f * std::sin(seconds * 0.07f), z});
    cam->transform()->SetLocalRotation(engine::Euler(kPitch, 5.0f * std::sin(seconds * 0.05f), 0));
    // The piece the camera has passed goes to the front; the road keeps under the camera (its paint runs
    // on in world space, so it never jumps).
    const float ring = pieceLength * float(pieces_.size());
    for (auto& p : pieces_)
        if (engine::Transform* t = p.get(); t && z - t->localPosition().z > pieceLength * 0.75f)
            t->SetLocalPosition({0, 0, t->localPosition().z + ring});
    if (engine::Transform* r = road_.get())
        r->SetLocalPosition({0, 0, std::floor(z / pieceLength) * pieceLength + ring * 0.5f - pieceLength * 0.5f});
}

float MenuWorld::MusicLight() {
    double heard = 0;
    std::string level;
    const MainScreen* list = MainScreen::instance.get();
    const SongPreview* preview = list ? list->gameObject()->GetComponent<SongPreview>() : nullptr;
    if (preview && preview->Heard(heard)) {
        level = preview->playing();
        loopSeenAt_ = -1;
    } else {
        double from = 0, length = 0;
        if (!sfx::MenuMusic::Playing(from, length) || !(length > 0)) {
            loopSeenAt_ = -1;
            return 0;
        }
        // The loop is heard from about when it is first seen playing; it wraps every `length`.
        const double now = engine::Time::unscaledTimeAsDouble;
        if (loopSeenAt_ < 0) loopSeenAt_ = now;
        heard = from + std::fmod(now - loopSeenAt_, length);
        level = musicLevel;
    }
    const SongFacts& facts = SongFacts::Of(level);
    return facts.known ? BeatLightAt(heard, facts.firstNote, facts.bpm) : 0;
}

void MenuWorld::DeclareFields(engine::FieldList<MenuWorld>& f) {
    f("scenery", &MenuWorld::scenery)("pieceLength", &MenuWorld::pieceLength)("pieces", &MenuWorld::pieces)(
        "driftSpeed", &MenuWorld::driftSpeed)("musicLevel", &MenuWorld::musicLevel)("sky", &MenuWorld::sky);
}

CADENCE_COMPONENT(MenuWorld);
