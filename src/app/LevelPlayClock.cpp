#include "app/LevelPlayClock.h"

#include "gameplay/BattleManager.h"
#include "song/MusicVisualPulse.h"
#include "track/Spawner.h"

namespace cadence {

namespace {

class Reader final : public PlayClock {
public:
    bool InLevel() const override { return Controller() != nullptr; }
    bool InProgress() const override { return Controller() && Controller()->GameOnProgress(); }
    bool Paused() const override { return Controller() && Controller()->IsPaused(); }
    bool Started() const override { return Controller() && Controller()->GameHasStarted(); }
    bool Won() const override { return Controller() && Controller()->myGameState == GameState::Win; }
    float Timer() const override { return Controller() ? Controller()->timer : 0.0f; }
    engine::AudioSource* Song() const override { return Controller() ? Controller()->myAudioSource.get() : nullptr; }
    const std::vector<float>& Beats() const override {
        // Copied on every call: the course may be laid again (a revive, a new game) and the list is
        // a few hundred marks, read once a frame.
        beats_.clear();
        if (const Spawner* spawner = Controller() ? Controller()->Course() : nullptr)
            for (const BeatInfo& b : spawner->lstBeatInfo) beats_.push_back(b.beatTimer);
        return beats_;
    }
    float BeatLight() const override {
        const BattleManager* controller = Controller();
        const Spawner* spawner = controller ? controller->Course() : nullptr;
        return spawner ? PulseAt(spawner->lstBeatInfo, controller->timer).light : 0.0f;
    }

private:
    static BattleManager* Controller() { return BattleManager::instance.get(); }
    mutable std::vector<float> beats_;
};

}  // namespace

const PlayClock& LevelPlayClock() {
    static const Reader reader;
    return reader;
}

}  // namespace cadence
