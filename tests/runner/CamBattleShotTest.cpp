// The action camera as the player sees it: the runner's size in a 1280 x 720 picture at every obstacle's
// moment of a real level, the kick, the streak's swell and sway, and the sight of the runner kept clear
// of the course's boxes.
#include "app/ClassWideState.h"
#include "app/CourseCommand.h"
#include "app/Startup.h"
#include "data/ConfigManager.h"
#include "gameplay/BattleManager.h"
#include "app/Autoplayer.h"
#include "level/SpawnInfo.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/Visuals.h"
#include "platform/World.h"
#include "platform/gfx/WorldRenderer.h"
#include "runner/CamBattle.h"
#include "runner/CamBattleShot.h"
#include "runner/Player.h"
#include "screens/ScreensGameView.h"
#include "song/PlaybackManager.h"
#include "track/Spawner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

using engine::Quaternion;
using engine::Vector3;

constexpr float kAspect = 1280.0f / 720.0f;

// Pixels of a 720-row picture between the runner's feet and head, as drawn from a camera pose; none
// when either is outside the picture.
float RunnerPixels(const Vector3& camPos, const Quaternion& camRot, float fov, const Vector3& feet, float height) {
    const glm::mat4 m = engine::gfx::ProjectionMatrix(engine::gfx::FieldOfViewFor(fov, kAspect), kAspect, 0.3f, 1000) *
                        engine::gfx::ViewMatrix(camPos, camRot);
    bool inside = true;
    auto rowOf = [&](const Vector3& p) {
        const glm::vec4 c = m * glm::vec4(p, 1);
        inside = inside && c.w > 0 && std::fabs(c.x / c.w) < 1 && std::fabs(c.y / c.w) < 1;
        return c.y / c.w * 360.0f;
    };
    const float px = rowOf(feet + Vector3(0, height, 0)) - rowOf(feet);
    return inside ? px : 0;
}

// A level played in-process by the autoplayer, as the promise test plays it (no song, the chart from
// the shipped files), with the camera's drawn pose read every frame.
class ActionCameraLevelTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        GameView::Install(&ScreensGameView::Get());
        engine::Resources::SetSearchRoots({CADENCE_SOURCE_DIR "/assets"});
        engine::World::Get().sceneBuilder = [](const std::string& n) { return engine::ContentBuilder::LoadSceneFile(n); };
        static const testsupport::TempDir dir("cadence-action-camera");
        cadence::RegisterEngineModules();
        engine::InstallEngineSystems(dir.str());
        engine::Physics::LoadDefaultLayerSettings();
        engine::Camera::picturesDrawn = true;  // as in the window: the shot is what is measured
    }
    static void TearDownTestSuite() {
        engine::Camera::picturesDrawn = false;
        engine::ShutdownEngineSystems();
    }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::Resources::ClearCache();
        engine::Input::Reset();
        cadence::ResetClassWideState();
        engine::Time::SetRealtimeClock(nullptr);
        engine::Time::Reset();
    }
};

TEST_F(ActionCameraLevelTest, AtEveryObstaclesMomentTheRunnerIsLargeAndAfterwardsTheCameraEasesBack) {
    const std::string level = "CanonInD";  // every obstacle kind
    std::vector<float> notes;
    std::string error;
    ASSERT_TRUE(LoadCourseNotes(level, CADENCE_SOURCE_DIR "/cdn/" + level + ".bin", notes, error)) << error;
    cadence::ResetClassWideState();
    ConfigManager::LoadCfg();
    LevelSession::HandDown(LevelSession::Of(level, ConfigManager::catalogue.dicSceneCfg.Find(level)));
    engine::Time::Reset();
    engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
    engine::Input::SetSource(std::make_shared<Autoplayer>(0.0, 7));
    auto& world = engine::World::Get();
    world.LoadScene(level);
    if (PlaybackManager::instance) PlaybackManager::instance->SetEnabled(false);
    ASSERT_TRUE(Spawner::instance && BattleManager::instance && CamBattle::instance);
    Spawner::instance->SetNotes(notes);
    BattleManager::instance->totalDuration = notes.back() + 2;
    BattleManager::instance->OnInit();

    struct Seen {
        float drawn = 1e9f, followed = 1e9f;  // the smallest over the move, in pixels
    };
    std::map<std::string, Seen> byKind;  // the first obstacle of each kind
    std::map<int, bool> measured;
    std::map<std::string, int> firstOfKind;
    float worstAway = 0;  // the drawn pose's distance from the follower's, long after any obstacle
    float lastExit = -100;
    for (int frame = 0; frame < 60 * 120; ++frame) {
        world.Step(1.0 / 60);
        BattleManager* bm = BattleManager::instance.get();
        Player* p = Player::instance.get();
        CamBattle* cb = CamBattle::instance.get();
        if (!bm || !p || !cb || bm->gameEnded) break;
        const engine::Camera& cam = *cb->camBattle;
        const engine::Transform& t = *cb->transform();
        const float timer = bm->Timer();
        const SpawnInfo* zone = p->CurrentZone();
        if (zone) lastExit = timer;
        const engine::RunnerFigure* fig = nullptr;
        for (auto* f : p->gameObject()->GetComponentsInChildren<engine::RunnerFigure>()) {
            fig = f;
            break;
        }
        ASSERT_NE(fig, nullptr);
        // From the action's moment through the move that follows it (the jump's arc, the climb, the swing).
        if (zone && timer >= zone->timeMusic && timer <= zone->timeMusic + 0.4f && !measured[zone->index]) {
            const Vector3 feet = fig->transform()->position();
            const float drawn = RunnerPixels(t.position() + cam.shot.offset, t.rotation() * cam.shot.turn,
                                             cam.fieldOfView + cam.shot.fieldOfView, feet, fig->height);
            const float followed = RunnerPixels(t.position(), t.rotation(), cam.fieldOfView, feet, fig->height);
            if (!firstOfKind.count(zone->strObstacle)) firstOfKind[zone->strObstacle] = zone->index;
            if (firstOfKind[zone->strObstacle] == zone->index) {
                Seen& s = byKind[zone->strObstacle];
                s.drawn = std::min(s.drawn, drawn);
                s.followed = std::min(s.followed, followed);
            }
            if (timer + 1.0f / 60 > zone->timeMusic + 0.4f) measured[zone->index] = true;
        }
        float next = 1e9f;
        for (const auto& info : Spawner::instance->myListSpawnInfo)
            if (!info->nonDurationType && info->timeMusic >= timer) next = std::min(next, info->timeMusic);
        if (!zone && timer - lastExit > 2.0f && next - timer > 1.0f) worstAway = std::max(worstAway, glm::length(cam.shot.offset));
    }
    for (const char* kind : {"Jump", "Slide", "Climb", "Rope", "Swing"}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(byKind.count(kind)) << "never reached";
        const Seen& s = byKind[kind];
        std::printf("%s: %.0f px drawn, %.0f px as followed\n", kind, s.drawn, s.followed);
        // A third of the picture's height, where the follower alone leaves the runner a fraction of it.
        EXPECT_GT(s.drawn, 0.3f * 720) << "followed: " << s.followed;
        EXPECT_GT(s.drawn, 1.3f * s.followed);
    }
    // Long after one obstacle and well before the next, the picture is the follower's own (but for a
    // streak's gentle sway).
    EXPECT_LT(worstAway, 0.2f);
}

// The shot alone, on a straight run: the camera 3.5 up and 6 behind, 15 degrees down.
struct StraightRun {
    ActionCamera camera;
    ActionCamera::Frame frame;
    StraightRun() {
        frame.cameraPosition = {0, 3.5f, -6};
        frame.cameraRotation = engine::Euler(15, 0, 0);
        frame.dt = 1.0f / 60;
    }
    engine::Camera::Shot Step(const std::vector<ActionCamera::Occluder>& boxes = {}) { return camera.Step(frame, boxes); }
};

TEST(ActionCamera, KicksOnceAtTheMomentAndTheStreakSwellsAndSwaysTheView) {
    StraightRun r;
    r.frame.zone = 3;
    r.frame.zoneMoment = 1.0f;
    float fovBefore = 0, fovKick = 0, fovAfter = 0;
    for (int i = 0; i < 120; ++i) {
        r.frame.timer = 0.5f + i / 60.0f;
        const auto shot = r.Step();
        if (r.frame.timer < 0.99f) fovBefore = shot.fieldOfView;
        if (std::fabs(r.frame.timer - 1.02f) < 0.5f / 60) fovKick = shot.fieldOfView;
        fovAfter = shot.fieldOfView;
    }
    EXPECT_EQ(fovBefore, 0);
    EXPECT_LT(fovKick, -2.0f);  // a punch of zoom on the moment
    EXPECT_EQ(fovAfter, 0);     // and gone a second later: the same obstacle never kicks twice

    // A long streak: the view widens by degrees and rolls a little either way; none without a streak.
    r.frame.zone = -1;
    r.frame.streak = 20;
    float widest = 0, rollLo = 0, rollHi = 0;
    for (int i = 0; i < 300; ++i) {
        const auto shot = r.Step();
        widest = std::max(widest, shot.fieldOfView);
        const float roll = glm::degrees(glm::roll(shot.turn));
        rollLo = std::min(rollLo, roll);
        rollHi = std::max(rollHi, roll);
    }
    EXPECT_GT(widest, 4.0f);
    EXPECT_LT(widest, 8.0f);
    EXPECT_LT(rollLo, -0.5f);
    EXPECT_GT(rollHi, 0.5f);
    EXPECT_LT(rollHi, 3.0f);
    r.frame.streak = 0;
    for (int i = 0; i < 300; ++i) r.Step();
    EXPECT_LT(std::fabs(r.Step().fieldOfView), 0.05f);
}

TEST(ActionCamera, AfterARevivePlacedBehindABeamTheRunnerIsInSightFromTheFirstFrame) {
    // A beam across the road 3 m behind the runner: the follower's line of sight to the runner's head
    // passes through it.
    engine::GameObject* beam = engine::World::Get().CreateObject("beam");
    beam->transform()->SetPosition({0, 2.55f, -3});
    const std::vector<ActionCamera::Occluder> boxes = {{beam->transform(), {0, 0, 0}, {3.5f, 0.5f, 0.4f}}};
    StraightRun r;
    const Vector3 head(0, 1.7f, 0), feet(0, 0.15f, 0);
    ASSERT_FALSE(ActionCamera::ClearBetween(r.frame.cameraPosition, head, boxes));
    r.frame.revived = true;
    const auto first = r.Step(boxes);
    const Vector3 seenFrom = r.frame.cameraPosition + first.offset;
    EXPECT_TRUE(ActionCamera::ClearBetween(seenFrom, head, boxes));
    EXPECT_TRUE(ActionCamera::ClearBetween(seenFrom, feet, boxes));
    // It looks down at the runner from up there: the runner is in the picture, not below it.
    const Quaternion look = r.frame.cameraRotation * first.turn;
    const float px = RunnerPixels(seenFrom, look, 60, {0, 0, 0}, 1.8f);
    EXPECT_GT(px, 60);
    const glm::mat4 m = engine::gfx::ProjectionMatrix(60, kAspect, 0.3f, 1000) * engine::gfx::ViewMatrix(seenFrom, look);
    for (const Vector3& p : {head, feet}) {
        const glm::vec4 c = m * glm::vec4(p, 1);
        EXPECT_LT(std::fabs(c.y / c.w), 0.95f);
    }

    // The beam left behind (the runner runs on), the camera settles back to the follower's pose.
    r.frame.revived = false;
    for (int i = 0; i < 240; ++i) r.Step({});
    EXPECT_LT(r.camera.lift(), 0.05f);
    engine::World::Get().Reset();
}

// Two moves the close-up frames apart from the rest: a swing seen from the side (its arc runs along the
// line of sight from behind), and a beam just slid under, which the camera following on must not pass
// just over (it would fill the bottom of the picture).
TEST(ActionCamera, ASwingIsSeenFromTheSideAndABeamPassedIsNeverRightBeforeTheEye) {
    StraightRun r;
    r.frame.zone = 2;
    r.frame.zoneMoment = 0.5f;
    r.frame.sideOn = true;
    engine::Camera::Shot shot;
    for (int i = 0; i < 60; ++i) shot = r.Step();
    const Vector3 eye = r.frame.cameraPosition + shot.offset;
    const Quaternion look = r.frame.cameraRotation * shot.turn;
    EXPECT_GT(std::fabs(eye.x), 2.5f) << "beside the runner";
    const glm::mat4 m = engine::gfx::ProjectionMatrix(60, kAspect, 0.3f, 1000) * engine::gfx::ViewMatrix(eye, look);
    const glm::vec4 chest = m * glm::vec4(0, 1.0f, 0, 1);
    EXPECT_LT(std::fabs(chest.x / chest.w), 0.3f) << "the runner in the middle of the picture";
    EXPECT_LT(std::fabs((look * engine::Vec3::right).y), 0.05f) << "the horizon level";
    EXPECT_GT(RunnerPixels(eye, look, 60, {0, 0, 0}, 1.8f), 0.3f * 720);

    // A slide: the beam (across the road, its top 1.7 m up) is passed at z = 0 and the runner runs on
    // at 5 m/s with the close-up on it; the camera follows 6 m behind.
    engine::GameObject* beam = engine::World::Get().CreateObject("beam");
    beam->transform()->SetPosition({0, 1.46f, 0});
    const std::vector<ActionCamera::Occluder> boxes = {{beam->transform(), {0, 0, 0}, {2.6f, 0.5f, 0.34f}, true}};
    StraightRun slide;
    slide.frame.zone = 3;
    slide.frame.zoneMoment = 0;
    float nearest = 1e9f;
    for (int i = 0; i < 90; ++i) {
        const float z = 0.2f + 5.0f * float(i) / 60;
        slide.frame.timer = float(i) / 60;
        slide.frame.runner = {0, 0, z};
        slide.frame.cameraPosition = {0, 3.5f, z - 6};
        const auto s = slide.Step(boxes);
        const Vector3 at = slide.frame.cameraPosition + s.offset;
        const Vector3 local = glm::abs(at - beam->transform()->position()) - Vector3(1.3f, 0.25f, 0.17f);
        nearest = std::min(nearest, glm::length(glm::max(local, Vector3(0))));
    }
    EXPECT_GT(nearest, 1.2f) << "the eye passed just over the beam";
    engine::World::Get().Reset();
}

}  // namespace
