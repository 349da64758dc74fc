#include "screens/SettingsPopup.h"

#include "data/GameSettings.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "screens/PopupCalibration.h"
#include "screens/PopupManager.h"

#include <algorithm>
#include <functional>

namespace {

// Changes one member of the settings in force and stores them (the listeners apply it at once).
void Change(const std::function<void(GameSettings&)>& edit, const char* what) {
    // Starts from the full current settings, so Apply keeps the values that edit does not touch.
    GameSettings s = GameSettings::Current();
    edit(s);
    GameSettings::Apply(s);
    // The text is parsed to JSON so the trace holds an object rather than a quoted string.
    if (engine::Trace::enabled()) engine::Trace::Write("settings_changed", {{"what", what}, {"settings", nlohmann::ordered_json::parse(s.ToText())}});
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

SettingsPopup* SettingsPopup::Create() {
    SettingsPopup* p = CreateInSlot(kTemplate, instance);
    if (!p) return nullptr;
    p->LayOutRows();
    p->Refresh(GameSettings::Current());
    if (engine::Trace::enabled()) engine::Trace::Write("popup", {{"kind", "SettingsPopup"}, {"text", "Settings"}});
    return p;
}

void SettingsPopup::DestroyPopup() { DestroyInSlot(instance); }

void SettingsPopup::Start() {
    BasePopup::Start();
    // F11 (or anything else) changing a setting while the popup is up shows here too.
    engine::Ref<SettingsPopup> self(this);
    // Holds a Ref instead of a bare this, so a call arriving after the popup has gone finds null
    // and does nothing.
    listener_ = GameSettings::AddListener([self](const GameSettings& s) {
        if (SettingsPopup* p = self.get()) p->Refresh(s);
    });
}

void SettingsPopup::OnDestroy() {
    // An id of 0 means no listener, as when Start never ran; clearing it keeps a second call from
    // removing the listener twice.
    if (listener_) GameSettings::RemoveListener(listener_);
    listener_ = 0;
    BasePopup::OnDestroy();
}

// to_string writes the minus itself, so only the plus is added: 15 gives "+15 ms", 0 gives "0 ms"
// and -5 gives "-5 ms".
std::string SettingsPopup::OffsetText(int ms) {
    return "Audio offset " + std::string(ms > 0 ? "+" : "") + std::to_string(ms) + " ms";
}

void SettingsPopup::ShowToggle(engine::UILabel* label, const std::string& text, bool on) {
    if (!label) return;
    label->SetText(text);
    if (engine::Transform* button = label->transform()->parent())
        if (auto* sprite = button->gameObject()->GetComponent<engine::UISprite>()) sprite->spriteName = on ? "toggle_on" : "toggle_off";
}

void SettingsPopup::Refresh(const GameSettings& s) {
    if (volumeLabel) volumeLabel->SetText("Music " + std::to_string(s.musicVolume) + "%");
    ShowToggle(muteLabel.get(), s.mute ? "Sound: muted" : "Sound: on", !s.mute);
    if (sfxLabel) sfxLabel->SetText(s.sfxMute ? "Effects off" : "Effects " + std::to_string(s.sfxVolume) + "%");
    if (offsetLabel) offsetLabel->SetText(OffsetText(s.audioOffsetMs));
    ShowToggle(fullscreenLabel.get(), std::string("Fullscreen: ") + OnOff(s.fullscreen), s.fullscreen);
    ShowToggle(vsyncLabel.get(), std::string("Vsync: ") + OnOff(s.vsync), s.vsync);
    ShowToggle(frameRateLabel.get(), std::string("Show frame rate: ") + OnOff(s.showFrameRate), s.showFrameRate);
}

void SettingsPopup::LayOutRows() {
    engine::UIGrid* grid = rows.get();
    if (!grid || !box) return;
    int count = 0;
    for (engine::Transform* c : grid->transform()->children())
        if (c->gameObject()->activeSelf()) ++count;
    // Title, rows, close: a fixed band above and below the rows, the box no taller than the screen's
    // written height allows (the rows close up a little when there are many).
    constexpr float kTop = 130, kBottom = 130, kMaxHeight = 1220;
    grid->cellHeight = std::min(grid->cellHeight, (kMaxHeight - kTop - kBottom) / float(std::max(count, 1)));
    const float rowsHeight = grid->cellHeight * float(count);
    const float height = kTop + rowsHeight + kBottom;
    box->size.y = height;
    const float top = height * 0.5f;
    if (title) title->transform()->SetLocalPosition({0, top - kTop * 0.5f, 0});
    // The first row's centre half a cell under the band.
    grid->transform()->SetLocalPosition({0, top - kTop - grid->cellHeight * 0.5f, 0});
    grid->Reposition();
    if (closeButton) closeButton->transform()->SetLocalPosition({0, -top + kBottom * 0.5f, 0});
}

void SettingsPopup::OnVolumeDown() {
    Change([](GameSettings& s) { s.musicVolume = std::max(GameSettings::kMinVolume, s.musicVolume - kVolumeStep); }, "musicVolume");
}
void SettingsPopup::OnVolumeUp() {
    Change([](GameSettings& s) { s.musicVolume = std::min(GameSettings::kMaxVolume, s.musicVolume + kVolumeStep); }, "musicVolume");
}
void SettingsPopup::OnMuteClick() {
    Change([](GameSettings& s) { s.mute = !s.mute; }, "mute");
}
void SettingsPopup::OnSfxVolumeDown() {
    Change([](GameSettings& s) { s.sfxVolume = std::max(GameSettings::kMinVolume, s.sfxVolume - kVolumeStep); }, "sfxVolume");
}
void SettingsPopup::OnSfxVolumeUp() {
    Change([](GameSettings& s) { s.sfxVolume = std::min(GameSettings::kMaxVolume, s.sfxVolume + kVolumeStep); }, "sfxVolume");
}
void SettingsPopup::OnSfxMuteClick() {
    Change([](GameSettings& s) { s.sfxMute = !s.sfxMute; }, "sfxMute");
}
void SettingsPopup::OnOffsetDown() {
    Change([](GameSettings& s) { s.audioOffsetMs = std::max(-GameSettings::kMaxAudioOffsetMs, s.audioOffsetMs - kOffsetStepMs); },
           "audioOffsetMs");
}
void SettingsPopup::OnOffsetUp() {
    Change([](GameSettings& s) { s.audioOffsetMs = std::min(GameSettings::kMaxAudioOffsetMs, s.audioOffsetMs + kOffsetStepMs); },
           "audioOffsetMs");
}
void SettingsPopup::OnCalibrateClick() {
    // The calibration stores what it measures in the settings, whose listener refreshes this popup.
    PopupCalibration::Open();
}
void SettingsPopup::OnFullscreenClick() {
    Change([](GameSettings& s) { s.fullscreen = !s.fullscreen; }, "fullscreen");
}
void SettingsPopup::OnVsyncClick() {
    Change([](GameSettings& s) { s.vsync = !s.vsync; }, "vsync");
}
void SettingsPopup::OnFrameRateClick() {
    Change([](GameSettings& s) { s.showFrameRate = !s.showFrameRate; }, "showFrameRate");
}
void SettingsPopup::OnResetClick() {
    GameSettings::ResetToDefaults();
    if (engine::Trace::enabled())
        engine::Trace::Write("settings_changed", {{"what", "reset"}, {"settings", nlohmann::ordered_json::parse(GameSettings::Current().ToText())}});
}
void SettingsPopup::OnCloseClick() { DestroyPopup(); }
void SettingsPopup::OnBackBtnClick() { DestroyPopup(); }

void SettingsPopup::DeclareFields(engine::FieldList<SettingsPopup>& f) {
    BasePopup::DeclareFields(f);
    f("volumeLabel", &SettingsPopup::volumeLabel)("muteLabel", &SettingsPopup::muteLabel)("sfxLabel", &SettingsPopup::sfxLabel)("offsetLabel", &SettingsPopup::offsetLabel)(
        "fullscreenLabel", &SettingsPopup::fullscreenLabel)("vsyncLabel", &SettingsPopup::vsyncLabel)(
        "frameRateLabel", &SettingsPopup::frameRateLabel)("box", &SettingsPopup::box)("rows", &SettingsPopup::rows)(
        "title", &SettingsPopup::title)("closeButton", &SettingsPopup::closeButton);
    f.Method("OnVolumeDown", &SettingsPopup::OnVolumeDown)
        .Method("OnVolumeUp", &SettingsPopup::OnVolumeUp)
        .Method("OnMuteClick", &SettingsPopup::OnMuteClick)
        .Method("OnSfxVolumeDown", &SettingsPopup::OnSfxVolumeDown)
        .Method("OnSfxVolumeUp", &SettingsPopup::OnSfxVolumeUp)
        .Method("OnSfxMuteClick", &SettingsPopup::OnSfxMuteClick)
        .Method("OnOffsetDown", &SettingsPopup::OnOffsetDown)
        .Method("OnOffsetUp", &SettingsPopup::OnOffsetUp)
        .Method("OnCalibrateClick", &SettingsPopup::OnCalibrateClick)
        .Method("OnFullscreenClick", &SettingsPopup::OnFullscreenClick)
        .Method("OnVsyncClick", &SettingsPopup::OnVsyncClick)
        .Method("OnFrameRateClick", &SettingsPopup::OnFrameRateClick)
        .Method("OnResetClick", &SettingsPopup::OnResetClick)
        .Method("OnCloseClick", &SettingsPopup::OnCloseClick);
}

CADENCE_COMPONENT(SettingsPopup);
