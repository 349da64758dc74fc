#include "app/ClassWideState.h"

#include "ads/AdHelper.h"
#include "ads/AdsUtils.h"
#include "console/GMCommandMobileConsole.h"
#include "data/ConfigManager.h"
#include "data/GameSettings.h"
#include "data/PlayerLibrary.h"
#include "gameplay/BattleManager.h"
#include "level/LevelSession.h"
#include "platform/ui/UIFocus.h"
#include "platform/ui/UIRoot.h"
#include "runner/Player.h"
#include "screens/BattleScreen.h"
#include "screens/EndScreen.h"
#include "screens/GUIManager.h"
#include "screens/GadgetPanelTop.h"
#include "screens/FirstRunGuide.h"
#include "screens/MainScreen.h"
#include "screens/ScreenNotice.h"
#include "screens/SongBrowser.h"
#include "screens/PausePopup.h"
#include "screens/PopupCalibration.h"
#include "screens/PopupMessage.h"
#include "screens/ScreenManager.h"
#include "screens/SettingsPopup.h"
#include "screens/YesNoPopup.h"
#include "services/AppsFlyerService.h"
#include "services/Development.h"
#include "services/FirebaseManager.h"
#include "services/GameInitialManager.h"
#include "services/IAPService.h"
#include "services/UserPropertiesTracker.h"
#include "sfx/MenuMusic.h"
#include "sfx/Sfx.h"
#include "song/MusicVisualManager.h"
#include "song/PlaybackManager.h"
#include "track/NewConnect.h"
#include "track/Spawner.h"

namespace cadence {

void ResetClassWideState() {
    // The game, from the session being played and the controller down to the data it reads.
    LevelSession::Reset();
    BattleManager::ResetClassValues();
    Player::measures.Reset();
    NewConnect::piece.Reset();
    MusicVisualManager::strip.Reset();
    PlaybackManager::content.Reset();
    PlaybackManager::retries.Reset();
    ConfigManager::ResetForTest();
    GameSettings::ResetForTest();
    PlayerLibrary::ResetForTest();

    // The screens.
    MainScreen::ResetClassValues();
    FirstRunGuide::ResetClassValues();
    SongBrowser::ResetClassValues();
    ScreenNotice::ResetClassValues();
    ScreenManager::ResetForTest();
    EndScreen::lstUnlockedScene.clear();
    EndScreen::instance = nullptr;
    BattleScreen::instance = nullptr;
    GUIManager::instance = nullptr;
    GadgetPanelTop::Instance = nullptr;
    PausePopup::instance = nullptr;
    PopupCalibration::instance = nullptr;
    PopupMessage::instance = nullptr;
    SettingsPopup::instance = nullptr;
    YesNoPopup::instance = nullptr;

    // Advertising.
    AdsUtils::ResetClassValues();
    AdHelper::instance = nullptr;

    // The services.
    FirebaseManager::onCheckFirebaseDependencyFinish.Clear();
    FirebaseManager::onRemoteConfigFetchComplete.Clear();
    IAPService::EventPurchaseSuccess.Clear();
    Development::SetActiveLog(true);
    GameInitialManager::developerToolsOn = false;
    AppsFlyerService::instance = nullptr;
    UserPropertiesTracker::instance = nullptr;

    // The console and the interface pointer.
    GMCommandMobileConsole::cmdInstance.reset();
    engine::UICamera::pointer.Reset();
    engine::UIFocus::state.Reset();

    // The sound effects asked for and playing, and the menu's loop.
    sfx::MenuMusic::Stop();
    sfx::Reset();
}

}  // namespace cadence
