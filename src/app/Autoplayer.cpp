#include "app/Autoplayer.h"

#include "gameplay/BattleManager.h"
#include "platform/Physics.h"
#include "platform/Screen.h"
#include "platform/World.h"
#include "runner/Player.h"
#include "track/Obstacle.h"
#include "level/SpawnInfo.h"
#include "track/Spawner.h"
#include "track/TriggerBase.h"

#include <algorithm>
#include <cmath>

namespace {
// Half the width at which a runner still touches a reward (runner and pick-up radii), less a margin.
constexpr float kReach = 0.45f;
// A reward a little behind the runner's centre can still be touched.
constexpr float kBehind = 0.6f;
}  // namespace

Autoplayer::Autoplayer(double missShare, uint64_t seed) : missShare_(std::clamp(missShare, 0.0, 1.0)), rng_(seed) {}

int Autoplayer::rewardsToMiss() const {
    return static_cast<int>(std::count_if(rewards_.begin(), rewards_.end(), [](const Planned& p) { return p.miss; }));
}

void Autoplayer::BuildPlan(Spawner* spawner) {
    rewards_.clear();
    cursor_ = 0;
    plannedFor_ = spawner->GetInstanceID();
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const auto& info : spawner->myListSpawnInfo) {
        if (!info->nonDurationType || !info->myObstacle) continue;
        for (ObsReward* r : info->myObstacle->GetComponentsInChildren<ObsReward>(true)) {
            Planned p;
            p.reward = r;
            engine::Vector3 pos = r->transform()->position();
            p.z = pos.z;
            p.x = pos.x;
            // missShare 1 must miss every reward, 0 none: compare strictly below the share.
            p.miss = u(rng_) < missShare_;
            rewards_.push_back(p);
        }
    }
    std::stable_sort(rewards_.begin(), rewards_.end(), [](const Planned& a, const Planned& b) { return a.z < b.z; });
}

float Autoplayer::ChooseTarget(const Player& player) {
    float runnerZ = player.myTransform ? player.myTransform->position().z : 0.0f;
    while (cursor_ < rewards_.size() &&
           (rewards_[cursor_].z < runnerZ - kBehind || !rewards_[cursor_].reward || rewards_[cursor_].reward->alreadyTrigger))
        ++cursor_;
    if (cursor_ >= rewards_.size()) return 0.0f;
    const Planned& next = rewards_[cursor_];
    if (!next.miss) return next.x;
    // Let it pass: keep well clear of it, on the far side of the lane.
    float away = next.x >= 0 ? -Player::steering.limitX : Player::steering.limitX;
    if (std::fabs(away - next.x) < kReach + 0.3f) away = -away;
    return away;
}

void Autoplayer::Poll(engine::InputFrame& next, int) {
    BattleManager* bm = BattleManager::instance.get();
    Player* player = bm ? bm->Runner() : nullptr;
    Spawner* spawner = bm ? bm->Course() : nullptr;
    if (!player || !spawner || !bm->GameOnProgress() || player->isDead) {
        next.pointerHeld = false;
        pressed_ = false;
        pressedFor_ = 0;
        return;
    }
    if (plannedFor_ != spawner->GetInstanceID() || (rewards_.empty() && spawner->numberOfRewards > 0)) BuildPlan(spawner);
    targetX_ = ChooseTarget(*player);

    const float width = static_cast<float>(std::max(1, engine::Screen::width()));
    const float height = static_cast<float>(std::max(1, engine::Screen::height()));
    if (!pressed_ || pressedFor_ != player->GetInstanceID()) {
        // Finger down in the middle of the screen; the drag starts from the hand target where it is.
        downX_ = width * 0.5f;
        next.pointer = {downX_, height * 0.5f};
        next.pointerHeld = true;
        pressed_ = true;
        pressedFor_ = player->GetInstanceID();
        return;
    }
    float dpi = Player::measures.dpi > 0 ? Player::measures.dpi : 160.0f;
    float unitsPerPixel = BattleManager::flags.moveDistancePerInches / dpi;
    float px = downX_ + (targetX_ - player->xMouseDown) / unitsPerPixel;
    if (px < 0 || px > width) {
        // Out of the screen: lift the finger; it goes down again next frame from the hand's new place.
        next.pointerHeld = false;
        pressed_ = false;
        return;
    }
    next.pointer = {px, height * 0.5f};
    next.pointerHeld = true;
}
