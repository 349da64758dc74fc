#pragma once
// The settings popup, opened from the top bar: music volume and mute, the effects' volume and mute, the audio offset (by steps or by
// tapping along with the calibration), fullscreen,
// vsync and the frame-rate display, and "Reset to defaults". Every press changes the player's stored
// settings (GameSettings) at once; whoever applies a setting (the mixer, the window) hears of it.
#include "platform/GameObject.h"
#include "platform/ui/UIGrid.h"
#include "platform/ui/UIWidget.h"
#include "screens/BasePopup.h"

#include <string>

struct GameSettings;

class SettingsPopup : public BasePopup {
public:
    engine::Ref<engine::UILabel> volumeLabel;
    engine::Ref<engine::UILabel> muteLabel;
    engine::Ref<engine::UILabel> sfxLabel;  // the effects' volume; pressed, it mutes them alone
    engine::Ref<engine::UILabel> offsetLabel;
    engine::Ref<engine::UILabel> fullscreenLabel;
    engine::Ref<engine::UILabel> vsyncLabel;
    engine::Ref<engine::UILabel> frameRateLabel;
    // The layout: the box sized to hold the title, the rows (children of the grid, one cell each, in
    // order; a row added to the template needs nothing else) and the close button.
    engine::Ref<engine::UISprite> box;
    engine::Ref<engine::UIGrid> rows;
    engine::Ref<engine::GameObject> title;
    engine::Ref<engine::GameObject> closeButton;
    static inline engine::Ref<SettingsPopup> instance;

    static constexpr const char* kTemplate = "GUI/Popup/SettingsPopup";
    static constexpr int kVolumeStep = 10;     // percent per press
    static constexpr int kOffsetStepMs = 5;    // milliseconds per press

    static SettingsPopup* Create();
    static void DestroyPopup();

    void Start() override;
    void OnDestroy() override;

    void OnVolumeDown();
    void OnVolumeUp();
    void OnMuteClick();
    void OnSfxVolumeDown();
    void OnSfxVolumeUp();
    void OnSfxMuteClick();
    void OnOffsetDown();
    void OnOffsetUp();
    // Opens the tap-along calibration over the popup; the offset it measures is stored and shown here.
    void OnCalibrateClick();
    void OnFullscreenClick();
    void OnVsyncClick();
    void OnFrameRateClick();
    void OnResetClick();
    void OnCloseClick();
    void OnBackBtnClick() override;

    // The labels say the settings in force.
    void Refresh(const GameSettings& s);
    // A toggle row shows its state twice: in its words and in its button's colour ("toggle_on" or
    // "toggle_off"), the button being the label's parent.
    static void ShowToggle(engine::UILabel* label, const std::string& text, bool on);
    // Stacks the rows from under the title and fits the box around them and the close button.
    void LayOutRows();
    // What the popup shows, for traces and tests.
    static std::string OffsetText(int ms);

    static void DeclareFields(engine::FieldList<SettingsPopup>& f);

private:
    int listener_ = 0;
};
