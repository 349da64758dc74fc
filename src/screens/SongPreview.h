#pragma once
// The song list's preview: the picked card's song from its middle, fading in, until another card is
// picked or the list is left. Only songs on this machine are previewed (no download for a listen).
// The menu music stops while a preview plays and comes back when one runs out on the list.
#include "platform/GameObject.h"
#include "platform/audio/AudioSource.h"

#include <functional>
#include <string>

class SongPreview : public engine::Component {
public:
    static constexpr float kFadeSeconds = 1.5f;

    // Plays `level`'s song from its middle; false (and silence) when it is not on this machine.
    bool Play(const std::string& level);
    void Stop();
    const std::string& playing() const { return level_; }
    float volume() const { return source_ ? source_->volume : 0; }
    // Where the listener is in the previewed song (seconds); false while none plays.
    bool Heard(double& seconds) const;

    void Update() override;
    void OnDisable() override { Stop(); }
    static void DeclareFields(engine::FieldList<SongPreview>&) {}

private:
    engine::Ref<engine::AudioSource> source_;
    std::string level_;
    float faded_ = 0;
};
