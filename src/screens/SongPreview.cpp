#include "screens/SongPreview.h"

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "screens/SongFacts.h"
#include "sfx/MenuMusic.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

bool SongPreview::Play(const std::string& level) {
    if (level == level_ && source_ && source_->isPlaying()) return true;
    Stop();
    const SongFacts& facts = SongFacts::Of(level);
    if (!facts.known || facts.songFile.empty()) return false;
    std::ifstream in(facts.songFile, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto clip = engine::AudioClip::FromMp3(bytes, error);
    if (!clip) {
        engine::Debug::LogWarning("preview of " + level + ": " + error);
        return false;
    }
    if (!source_) source_ = engine::Ref<engine::AudioSource>(gameObject()->AddComponent<engine::AudioSource>());
    source_->clip = clip;
    source_->loop = false;
    source_->volume = 0;
    source_->SetTime(static_cast<float>(clip->length() * 0.5));
    source_->Play();
    level_ = level;
    faded_ = 0;
    sfx::MenuMusic::Stop();
    if (engine::Trace::enabled()) engine::Trace::Write("preview", {{"level", level}, {"from", clip->length() * 0.5}});
    return true;
}

void SongPreview::Stop() {
    if (level_.empty()) return;
    if (source_) {
        source_->Stop();
        source_->clip.reset();
    }
    if (engine::Trace::enabled()) engine::Trace::Write("preview_stop", {{"level", level_}});
    level_.clear();
}

bool SongPreview::Heard(double& seconds) const {
    if (level_.empty() || !source_ || !source_->isPlaying()) return false;
    seconds = source_->heardTime();
    return true;
}

void SongPreview::Update() {
    if (level_.empty() || !source_) return;
    if (!source_->isPlaying()) {
        Stop();
        sfx::MenuMusic::StartDefault();  // the song ran out with the list still up
        return;
    }
    faded_ += engine::Time::unscaledDeltaTime;
    source_->volume = std::clamp(faded_ / kFadeSeconds, 0.0f, 1.0f);
}

CADENCE_COMPONENT(SongPreview);
