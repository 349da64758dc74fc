#pragma once
// One entry of the song list (and, as PlayUnlockBtn, a suggestion on the end screen): the level's number,
// title and stars, and one of three button groups by how the level is obtained.
#include "data/SceneCfg.h"
#include "platform/GameObject.h"
#include "platform/ui/UIWidget.h"

#include <vector>

struct SceneData;
class PopupNetworkError;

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
    // The song's length and tempo, and a mark for the player's own songs (song list only).
    engine::Ref<engine::UILabel> infoLabel;
    // The difficulty picker: its button cycles through the chart's difficulties, its label names the one
    // chosen; the remove button of an imported song; the frame that marks the picked card.
    engine::Ref<engine::GameObject> difficultyBtn;
    engine::Ref<engine::UILabel> difficultyLabel;
    engine::Ref<engine::GameObject> removeBtn;
    engine::Ref<engine::GameObject> pickedMark;

    void OnInit(const SceneCfg& sceneCfg, bool mainScreen);
    // How a level is offered: unlocked once the player has it, else as the catalogue says.
    static UnlockType ShownUnlockType(const SceneCfg& sceneCfg, const SceneData* data);
    void OnClick();
    void PlaySong();
    // The card itself was tapped: the list picks it (its preview plays).
    void OnPick();
    // The next of the chart's difficulties (after the hardest, the easiest again).
    void OnClickDifficulty();
    // Asks whether to remove the imported song, and does on yes.
    void OnClickRemove();
    // Shows the chosen difficulty's records and name, and whether the card is the picked one.
    void ShowChoice();
    // Adds the price, the balance and the way to earn coins to a "Not enough Coin!" message.
    void ExplainRefusal(PopupNetworkError* popup) const;

    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        f("idLabel", &SceneBtn::idLabel)("titleLabel", &SceneBtn::titleLabel)("lstStarsActive", &SceneBtn::lstStarsActive)(
            "lstPlayBtnOnType", &SceneBtn::lstPlayBtnOnType)("costLabel", &SceneBtn::costLabel)(
            "bestScoreLabel", &SceneBtn::bestScoreLabel)("infoLabel", &SceneBtn::infoLabel)("difficultyBtn", &SceneBtn::difficultyBtn)(
            "difficultyLabel", &SceneBtn::difficultyLabel)("removeBtn", &SceneBtn::removeBtn)("pickedMark", &SceneBtn::pickedMark);
        f.Method("OnClick", &SceneBtn::OnClick).Method("PlaySong", &SceneBtn::PlaySong).Method("OnPick", &SceneBtn::OnPick);
        f.Method("OnClickDifficulty", &SceneBtn::OnClickDifficulty).Method("OnClickRemove", &SceneBtn::OnClickRemove);
    }
};

class PlayUnlockBtn : public SceneBtn {
public:
    static void DeclareFields(engine::FieldList<PlayUnlockBtn>& f) { SceneBtn::DeclareFields(f); }
};
