#pragma once
// The three full screens and their common base. A screen is made from its template the first time it is
// needed ("GUI/Screen/" + the enumerator's name), kept by the screen manager and switched on and off.
#include "platform/GameObject.h"
#include "screens/BackKey.h"
#include "platform/Math.h"

#include <cstdint>
#include <string>

// The enumerator's name is also the template's resource name.
enum class GAME_SCREEN : int32_t { NONE = 0, MainScreen = 1, BattleScreen = 2, EndScreen = 3 };

// "MainScreen" for GAME_SCREEN::MainScreen; "NONE" for NONE and for values outside the list.
const char* GameScreenName(GAME_SCREEN screen);

// Which gadget panels show; only TopPanel does anything.
enum GadgetMask : int32_t { TopPanel = 1, Survivor = 2, UserLevel = 4 };

// A rectangle a screen registers with the screen manager (x min, y min, width, height) and the object it
// belongs to. Nothing reads them yet; kept as plain data.
struct RectItem {
    engine::Vector4 rect{0, 0, 0, 0};
    engine::Ref<engine::GameObject> objLock;
};

class GameScreen : public engine::Component {
public:
    bool isFirstTimeInitialized = false;
    BackKey backKey;

    virtual void OnActive();
    virtual void OnDeactive() {}
    virtual void firstTimeInit() {}
    virtual void RemoveAllRectCollider();
    virtual void OnComeBack();
    // The back key: a press is seen going down, and acted on at the next frame it is still held.
    void Update() override;
    virtual void OnAndroidBackBtnTouch();

    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        f.Method("OnComeBack", &GameScreen::OnComeBack);
    }

protected:
    // The base step of OnActive: firstTimeInit the first time only.
    void BaseFirstTimeStep();
};
