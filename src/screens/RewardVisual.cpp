#include "screens/RewardVisual.h"

#include "platform/Math.h"
#include "platform/Time.h"
#include "platform/ui/UITweener.h"
#include "screens/BattleScreen.h"
#include "track/LevelContext.h"
#include "track/Obstacle.h"

#include <cmath>

void RewardVisual::OnEatReward() {
    // The game display shows what the take was worth and how squarely it was taken, from where it was.
    BattleScreen* screen = BattleScreen::instance.get();
    if (screen && screen->gameObject()->activeInHierarchy()) {
        const engine::Vector3 at = transform()->position();
        float offset = 0;
        const Obstacle* placement = GetComponentInParent<Obstacle>();
        if (CourseRunner* runner = placement && placement->level ? placement->level->runner.get() : nullptr)
            if (engine::Transform* body = runner->Body()) offset = body->position().x - at.x;
        screen->ShowRewardTaken(at, BattleScreen::RateTake(offset));
    }
    if (disableObj) disableObj->SetActive(false);
    for (auto& v : lstVisual)
        if (v)
            if (auto* tp = v->gameObject()->GetComponent<engine::TweenPosition>()) tp->SetEnabled(false);
    if (!lstVisual.empty() && lstVisual[0])
        if (auto* tr = lstVisual[0]->GetComponentInParent<engine::TweenRotation>()) tr->SetEnabled(false);
    // The pick-up may have switched its own object off just now; then there is nothing left to move.
    if (gameObject()->activeInHierarchy()) StartRoutine("MoveRoutine", MoveRoutine());
}

engine::Routine RewardVisual::MoveRoutine() {
    if (lstVisual.size() < 2 || !lstVisual[0] || !lstVisual[1]) {
        gameObject()->SetActive(false);
        co_return;
    }
    // The second timer starts at -0.1, so its part stands still for 0.1 s and arrives about 0.4 s
    // after the start, against 0.3 s for the first.
    float start[2], target[2], timer[2] = {0, -timeDelay};
    bool done[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        start[i] = lstVisual[i]->position().y;
        target[i] = start[i] + heightToMove;
    }
    auto place = [&](int i, float y) {
        engine::Vector3 p = lstVisual[i]->position();
        lstVisual[i]->SetPosition({p.x, y, p.z});
    };
    for (;;) {
        // Tested a frame after the second part arrives, so its end position is shown before the
        // object goes.
        if (done[1]) {
            gameObject()->SetActive(false);
            co_return;
        }
        float dt = engine::Time::deltaTime;
        if (!done[0]) {
            if (timer[0] < moveDuration) {
                timer[0] += dt;
                place(0, engine::Lerp(start[0], target[0], timer[0] / moveDuration));
            } else {
                done[0] = true;
                place(0, target[0]);
            }
        }
        if (timer[1] < moveDuration) timer[1] += dt;
        if (timer[1] >= 0) {
            place(1, engine::Lerp(start[1], target[1], timer[1] / moveDuration));
            if (timer[1] >= moveDuration) {
                done[1] = true;
                place(1, target[1]);
            }
        }
        co_await engine::NextFrame();
    }
}

void RewardVisual::DeclareFields(engine::FieldList<RewardVisual>& f) {
    f("lstVisual", &RewardVisual::lstVisual)("disableObj", &RewardVisual::disableObj);
    f.Method("OnEatReward", &RewardVisual::OnEatReward);
}

CADENCE_COMPONENT(RewardVisual);
