#pragma once
// The "Paused" popup over a paused game: Resume (after a "3", "2", "1" countdown), Restart and Songs
// (back to the song list; the game counts as neither won nor lost). Its own slot, like the question.
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"
#include "screens/BasePopup.h"

class PausePopup : public BasePopup {
public:
    engine::Ref<engine::UILabel> titleLabel;
    static inline engine::Ref<PausePopup> instance;

    static constexpr const char* kTemplate = "GUI/Popup/PausePopup";

    // Shows the popup (replacing one already up); null when the template cannot be had.
    static PausePopup* Create();
    static void DestroyPopup();

    void OnResumeClick();
    void OnRestartClick();
    void OnSongsClick();
    // A tap on the dimmed background, or the back key: resume, as most games do.
    void OnBackBtnClick() override;
    // The game's own time scale stays 0 until its countdown ends, so this popup leaves it alone.
    void OnDestroy() override {}

    static void DeclareFields(engine::FieldList<PausePopup>& f);
};
