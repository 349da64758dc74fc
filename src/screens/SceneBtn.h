#pragma once
// One entry of the song list (and, as PlayUnlockBtn, a suggestion on the end screen): the level's number,
// title and stars, and one of three button groups by how the level is obtained.
#include "data/SceneCfg.h"
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"

#include <vector>

struct SceneData;

class SceneBtn : public engine::Component {
public:
    bool alreadyBought = false;
    bool mainScreen = true;
    UnlockType myUnlockType = UnlockType::Ad;
    SceneCfg mySceneCfg;
    engine::Ref<engine::UILabel> idLabel;
    engine::Ref<engine::UILabel> titleLabel;
    std::vector<engine::Ref<engine::GameObject>> lstStarsActive;
    int cost = 0;
    std::vector<engine::Ref<engine::GameObject>> lstPlayBtnOnType;  // indexed by UnlockType
    engine::Ref<engine::UILabel> costLabel;
    // The level's best score beside its stars ("" before the level has one).
    engine::Ref<engine::UILabel> bestScoreLabel;

    void OnInit(const SceneCfg& sceneCfg, bool mainScreen);
    // How a level is offered: unlocked once the player has it, else as the catalogue says.
    static UnlockType ShownUnlockType(const SceneCfg& sceneCfg, const SceneData* data);
    void OnClick();
    void PlaySong();

    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        f("idLabel", &SceneBtn::idLabel)("titleLabel", &SceneBtn::titleLabel)("lstStarsActive", &SceneBtn::lstStarsActive)(
            "lstPlayBtnOnType", &SceneBtn::lstPlayBtnOnType)("costLabel", &SceneBtn::costLabel)(
            "bestScoreLabel", &SceneBtn::bestScoreLabel);
        f.Method("OnClick", &SceneBtn::OnClick).Method("PlaySong", &SceneBtn::PlaySong);
    }
};

class PlayUnlockBtn : public SceneBtn {
public:
    static void DeclareFields(engine::FieldList<PlayUnlockBtn>& f) { SceneBtn::DeclareFields(f); }
};
