#pragma once
// Measures the audio offset by tapping along: a click track at a steady tempo plays through the music
// output (so it reaches the listener by the same way, and as late, as the songs); after four clicks to
// listen to, the player taps (click or Space) on each of the next sixteen. The offset is the median of
// tap minus click after the taps far from the rest are dropped; it is shown and stored in the settings.
// The same popup serves `cadencerun calibrate` and the settings popup: PopupCalibration::Open.
// Its picture test (Kind::Visual, offered with the audio result) measures the visual offset the same
// way with no sound: the mark flashes on each beat, timed for the moment the frame reaches the screen,
// and the taps answer the flashes.
#include "platform/GameObject.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/UIWidget.h"
#include "screens/BasePopup.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class AudioClip;
}

class PopupCalibration : public BasePopup {
public:
    static constexpr const char* kName = "PopupCalibration";  // GUI/Popup/PopupCalibration
    static constexpr double kBeatSeconds = 0.6;                // 100 beats a minute
    static constexpr double kFirstClick = 0.5;                 // seconds of silence before the first click
    static constexpr int kListenBeats = 4;
    static constexpr int kTapBeats = 16;
    static constexpr int kLeastTaps = 8;  // steady taps needed for a result

    enum class Kind { Audio, Visual };

    struct Result {
        Kind kind = Kind::Audio;  // which offset: the audio one, or the picture's (visualOffsetMs)
        bool ok = false;     // enough steady taps: the offset was stored
        int offsetMs = 0;    // the measured offset (the stored one when not ok)
        int taps = 0;        // taps near a tap beat
        int dropped = 0;     // of those, how many were left out as far from the rest
        std::string text;    // what the popup shows
    };
    using Done = std::function<void(const Result&)>;

    static inline engine::Ref<PopupCalibration> instance;

    engine::Ref<engine::UILabel> title;
    engine::Ref<engine::UILabel> hint;
    engine::Ref<engine::UISprite> beatMark;  // lights up on every click
    engine::Ref<engine::GameObject> okButton;  // shown with the result; closes the popup
    engine::Ref<engine::GameObject> visualButton;  // shown with the audio result; opens the picture test

    // Opens the calibration over whatever shows and starts the click track at once. `onDone` hears the
    // result when the last beat has passed; the popup then stays until it is closed (a click, Space or
    // the back key). Null when the template cannot be loaded (logged).
    static PopupCalibration* Open(Done onDone = {}, Kind kind = Kind::Audio);

    // Song time of click `k` (0-based; the first kListenBeats are for listening).
    static double ClickTime(int k) { return kFirstClick + kBeatSeconds * k; }
    static int ClickCount() { return kListenBeats + kTapBeats; }
    // The click track: short decaying 1 kHz clicks, an accent on the first beat of every four.
    static std::shared_ptr<engine::AudioClip> MakeClickTrack(int frequency = 44100);
    // The offset from tap times (song seconds): each tap against the nearest tap beat (taps more than
    // half a beat from every tap beat are not counted), outliers dropped, median of the rest. `shown`:
    // when each beat was really shown, where that differs from ClickTime (a flash is shown on a frame).
    static Result Measure(const std::vector<double>& taps, Kind kind = Kind::Audio, const std::vector<double>& shown = {});

    bool finished() const { return finished_; }
    const Result& result() const { return result_; }

    void Update() override;
    void OnBackBtnClick() override;
    void OnOkClick() { Close(); }
    void OnVisualClick();
    void OnAndroidBackBtnTouch() override { Close(); }
    void OnDestroy() override;

    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        BasePopup::DeclareFields(f);
        f("title", &PopupCalibration::title)("hint", &PopupCalibration::hint)("beatMark", &PopupCalibration::beatMark)(
            "okButton", &PopupCalibration::okButton)("visualButton", &PopupCalibration::visualButton);
        f.Method("OnOkClick", &PopupCalibration::OnOkClick).Method("OnVisualClick", &PopupCalibration::OnVisualClick);
    }

private:
    void Finish();
    void Close();
    // The time the taps and beats stand on: the heard click track, or for the picture test the moment
    // this frame reaches the screen, from the popup's opening.
    double Now() const;
    Kind kind_ = Kind::Audio;
    double opened_ = 0;
    std::vector<double> shown_;  // the picture test: when each flash was shown
    engine::Ref<engine::AudioSource> source_;
    std::vector<double> taps_;
    int shownClick_ = -1;
    bool finished_ = false;
    bool closing_ = false;
    Result result_;
    Done onDone_;
};
