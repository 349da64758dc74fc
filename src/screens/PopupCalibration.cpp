#include "screens/PopupCalibration.h"

#include "data/GameSettings.h"
#include "platform/FrameDisplay.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <cmath>

namespace {

// Works on a copy because sorting reorders it. An even count averages the middle two: 10, 20, 40,
// 50 gives 30. An empty list gives 0, so Measure can run without a single tap and stop at its
// kLeastTaps check.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string Signed(int ms) { return (ms > 0 ? "+" : "") + std::to_string(ms) + " ms"; }

}  // namespace

std::shared_ptr<engine::AudioClip> PopupCalibration::MakeClickTrack(int frequency) {
    // One beat of room follows the last click: 0.5 + 0.6 * 19 = 11.9 s, so the track lasts 12.5 s.
    // Update finishes half a beat after that click, at 12.2 s, while the clip is still running.
    const double length = ClickTime(ClickCount() - 1) + kBeatSeconds;
    std::vector<float> samples(size_t(length * frequency), 0.0f);
    const double clickSeconds = 0.03;
    for (int k = 0; k < ClickCount(); ++k) {
        const size_t first = size_t(std::llround(ClickTime(k) * frequency));
        const double pitch = k % 4 == 0 ? 1500.0 : 1000.0;
        // The second test keeps a click from writing past the buffer. At 44100 Hz a click covers
        // 1323 samples, and by its end the decay exp(-0.03 / 0.006) is below 1 percent, so cutting
        // it there makes no audible step.
        for (size_t i = 0; i < size_t(clickSeconds * frequency) && first + i < samples.size(); ++i) {
            const double t = double(i) / frequency;
            samples[first + i] = float(0.6 * std::exp(-t / 0.006) * std::sin(2 * M_PI * pitch * t));
        }
    }
    return std::make_shared<engine::AudioClip>("calibration clicks", 1, frequency, std::move(samples));
}

PopupCalibration::Result PopupCalibration::Measure(const std::vector<double>& taps, Kind kind, const std::vector<double>& shown) {
    Result r;
    r.kind = kind;
    std::vector<double> deltas;
    for (double tap : taps) {
        // The nearest tap beat; a tap half a beat or more away from all of them is no answer to a click.
        const int k = int(std::lround((tap - kFirstClick) / kBeatSeconds));
        if (k < kListenBeats || k >= ClickCount()) continue;
        const double beat = size_t(k) < shown.size() && shown[size_t(k)] >= 0 ? shown[size_t(k)] : ClickTime(k);
        const double d = tap - beat;
        if (std::fabs(d) >= kBeatSeconds / 2) continue;
        deltas.push_back(d);
    }
    r.taps = int(deltas.size());
    // Far from the rest: more than three spreads (scaled median distance) from the median, and never
    // closer than 30 ms, so a steady hand loses no tap to its own small wobble.
    const double m = Median(deltas);
    std::vector<double> spread;
    for (double d : deltas) spread.push_back(std::fabs(d - m));
    const double limit = std::max(0.030, 3 * 1.4826 * Median(spread));
    std::vector<double> kept;
    for (double d : deltas)
        if (std::fabs(d - m) <= limit) kept.push_back(d);
    r.dropped = r.taps - int(kept.size());
    const bool visual = kind == Kind::Visual;
    if (int(kept.size()) < kLeastTaps) {
        r.offsetMs = visual ? GameSettings::Current().visualOffsetMs : GameSettings::Current().audioOffsetMs;
        r.text = "Only " + std::to_string(kept.size()) + " steady taps (" + std::to_string(kLeastTaps) +
                 " needed).\nThe offset stays at " + Signed(r.offsetMs) + ".";
        return r;
    }
    r.ok = true;
    r.offsetMs = std::clamp(int(std::lround(Median(kept) * 1000.0)), -GameSettings::kMaxAudioOffsetMs,
                            GameSettings::kMaxAudioOffsetMs);
    r.text = std::string(visual ? "Picture offset: " : "Audio offset: ") + Signed(r.offsetMs) + "\n(" +
             std::to_string(kept.size()) + " taps)";
    return r;
}

PopupCalibration* PopupCalibration::Open(Done onDone, Kind kind) {
    if (instance) instance->Close();
    engine::GameObject* go = BasePopup::GeneralCreate(kName, true);
    PopupCalibration* p = go ? go->GetComponent<PopupCalibration>() : nullptr;
    if (!p) {
        engine::Debug::LogError(std::string("Popup template GUI/Popup/") + kName +
                                (go ? " has no PopupCalibration component" : " not found") + "; no calibration");
        if (go) engine::Destroy(go);
        return nullptr;
    }
    instance = engine::Ref<PopupCalibration>(p);
    p->onDone_ = std::move(onDone);
    p->kind_ = kind;
    p->result_.kind = kind;
    if (kind == Kind::Audio) {
        p->source_ = engine::Ref<engine::AudioSource>(go->AddComponent<engine::AudioSource>());
        p->source_->clip = MakeClickTrack();
        p->source_->Play();
    } else {
        // No sound: the flashes alone, on a clock of the popup's own from now.
        p->opened_ = engine::Time::realtimeSinceStartupAsDouble();
        p->shown_.assign(size_t(ClickCount()), -1.0);
        if (p->title) p->title->SetText("Picture offset");
    }
    if (p->hint) p->hint->SetText(kind == Kind::Audio ? "Listen..." : "Watch...");
    if (p->beatMark) p->beatMark->SetAlpha(0.15f);
    nlohmann::ordered_json start{{"startFrame", engine::Time::frameCount},
                                 {"beatSeconds", kBeatSeconds},
                                 {"firstClick", kFirstClick},
                                 {"listenBeats", kListenBeats},
                                 {"tapBeats", kTapBeats}};
    if (kind == Kind::Visual) start["kind"] = "visual";
    engine::Trace::Write("calibration_start", start);
    return p;
}

double PopupCalibration::Now() const {
    if (kind_ == Kind::Audio) return source_ ? source_->heardTime() : 0.0;
    return engine::Time::realtimeSinceStartupAsDouble() + engine::FrameDisplay::ShownIn() - opened_;
}

void PopupCalibration::Update() {
    BasePopup::Update();
    if (closing_) return;
    const bool tapped = engine::Input::GetMouseButtonDown(0) || engine::Input::GetKeyDown(engine::KeyCode::Space);
    if (finished_) {
        if (tapped) Close();
        return;
    }
    const bool visual = kind_ == Kind::Visual;
    if (!visual && !source_) return;
    // Where the listener is in the click track now (a tap answers what they heard), or for the picture
    // test where the frame being made will be when it is on the screen (a tap answers what they saw).
    const double t = Now();
    if (tapped) {
        // The tap is dated when it happened, not when this frame read it: the song as heard now, less
        // how long ago the press came (the earlier of the two when both came this frame).
        const double ago = std::max(engine::Input::GetMouseButtonDown(0) ? engine::Input::SecondsSincePointerDown() : 0.0,
                                    engine::Input::GetKeyDown(engine::KeyCode::Space)
                                        ? engine::Input::SecondsSinceKeyDown(engine::KeyCode::Space)
                                        : 0.0);
        const double at = (visual ? engine::Time::realtimeSinceStartupAsDouble() - opened_ : t) - ago;
        taps_.push_back(at);
        // `pressed`: on the monotonic clock, as `song_sync`'s frame times, for a measurement from outside.
        engine::Trace::Write("calibration_tap", {{"at", at}, {"ago", ago}, {"pressed", engine::FrameDisplay::MonotonicSeconds() - ago}});
    }
    const int click = int(std::floor((t - kFirstClick) / kBeatSeconds));
    if (click != shownClick_ && click >= 0 && click < ClickCount()) {
        shownClick_ = click;
        if (visual) {
            // This frame shows the flash: when it reaches the screen is the beat the taps answer, and on
            // the monotonic clock what a tapper outside the process times its taps by.
            shown_[size_t(click)] = t;
            engine::Trace::Write("calibration_flash", {{"flash", click},
                                                       {"at", t},
                                                       {"shown", engine::FrameDisplay::MonotonicSeconds() + engine::FrameDisplay::ShownIn()},
                                                       {"to_screen", engine::FrameDisplay::toScreen()}});
        } else {
            // Where the heard click track stood at a moment of the monotonic clock: what a tapper outside
            // the process times its taps by.
            engine::Trace::Write("calibration_click", {{"click", click}, {"heard", t}, {"clock", engine::FrameDisplay::MonotonicSeconds()}});
        }
        if (beatMark) beatMark->SetAlpha(1.0f);
        const std::string wait = visual ? "Watch... " : "Listen... ";
        if (hint)
            hint->SetText(click < kListenBeats ? wait + std::to_string(kListenBeats - click)
                                               : std::string(visual ? "Tap on each flash: " : "Tap on each click: ") +
                                                     std::to_string(click - kListenBeats + 1) + " of " + std::to_string(kTapBeats));
    } else if (beatMark) {
        // A flash to tap to is gone by the next frames; a click's mark fades with the sound.
        beatMark->SetAlpha(std::max(0.15f, beatMark->alpha() - (visual ? 12.0f : 4.0f) * engine::Time::unscaledDeltaTime));
    }
    if (t >= ClickTime(ClickCount() - 1) + kBeatSeconds / 2 || (!visual && !source_->isPlaying())) Finish();
}

void PopupCalibration::Finish() {
    finished_ = true;
    if (source_) source_->Stop();
    result_ = Measure(taps_, kind_, shown_);
    if (result_.ok) {
        GameSettings s = GameSettings::Current();
        (kind_ == Kind::Visual ? s.visualOffsetMs : s.audioOffsetMs) = result_.offsetMs;
        GameSettings::Apply(s, /*store=*/true);
    }
    if (title) title->SetText(result_.ok ? "Saved" : "Try again");
    if (hint) hint->SetText(result_.text);
    if (beatMark) beatMark->SetAlpha(0.15f);
    if (okButton) okButton->SetActive(true);
    if (visualButton) visualButton->SetActive(kind_ == Kind::Audio);
    nlohmann::ordered_json line{{"ok", result_.ok}, {"offsetMs", result_.offsetMs}, {"taps", result_.taps}, {"dropped", result_.dropped}};
    if (kind_ == Kind::Visual) line["kind"] = "visual";
    engine::Trace::Write("calibration_result", line);
    if (onDone_) onDone_(result_);
}

void PopupCalibration::OnVisualClick() {
    // The picture test in a popup of its own over whatever this one stood on; this one goes.
    if (!finished_ || kind_ != Kind::Audio) return;
    Open(onDone_, Kind::Visual);
}

void PopupCalibration::OnBackBtnClick() {
    // While it measures, a click anywhere is a tap (read in Update), never a way out.
    if (finished_) Close();
}

void PopupCalibration::Close() {
    if (closing_) return;
    closing_ = true;
    if (source_) source_->Stop();
    engine::Trace::Write("popup_closed", {{"kind", kName}});
    DestroyPopup(this);
    gameObject()->SetActive(false);
    engine::Destroy(gameObject());
}

void PopupCalibration::OnDestroy() {
    BasePopup::OnDestroy();
    // A newer popup may already hold the slot when this one is destroyed; the test keeps that
    // newer reference.
    if (instance.get() == this) instance = {};
}

CADENCE_COMPONENT(PopupCalibration);
