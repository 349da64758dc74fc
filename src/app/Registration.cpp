// Every component type, state hook and console command type of the game, registered by name so content
// and the console can name them; the engine's own are in EngineComponents.cpp. scripts/check-layers.py
// checks that every CADENCE_COMPONENT, CADENCE_STATE_HOOK and CADENCE_CONSOLE_COMMANDS under src/ is listed.
#include "app/Startup.h"

#include "ads/AdHelper.h"

extern "C" void cadence_register_component_BattleManager();  // gameplay/BattleManager.cpp
extern "C" void cadence_register_component_CamBattle();  // runner/CamBattle.cpp
extern "C" void cadence_register_component_FollowObj();  // runner/FollowObj.cpp
extern "C" void cadence_register_component_HumanPartPivot();  // runner/ModelSet.cpp
extern "C" void cadence_register_component_ModelSet();  // runner/ModelSet.cpp
extern "C" void cadence_register_component_BobAnim();  // track/Movers.cpp
extern "C" void cadence_register_component_RopeManager();  // track/Movers.cpp
extern "C" void cadence_register_component_Rotator();  // track/Movers.cpp
extern "C" void cadence_register_component_LineRopeHelper();  // track/Movers.cpp
extern "C" void cadence_register_component_Player();  // runner/Player.cpp
extern "C" void cadence_register_state_hook_StateEnterManager();  // runner/StateEnterManager.cpp
extern "C" void cadence_register_state_hook_MotionState();  // runner/StateEnterManager.cpp
extern "C" void cadence_register_state_hook_SwitchRunState();  // runner/StateEnterManager.cpp
extern "C" void cadence_register_state_hook_DeadState();  // runner/StateEnterManager.cpp
extern "C" void cadence_register_state_hook_AnimatorMachineNone();  // runner/StateEnterManager.cpp
extern "C" void cadence_register_state_hook_PlayerAnimator();  // runner/StateEnterManager.cpp
extern "C" void cadence_register_component_EndEnvi();  // track/EndEnvi.cpp
extern "C" void cadence_register_component_LoopEnvi();  // track/EnviSpawner.cpp
extern "C" void cadence_register_component_EnviSpawner();  // track/EnviSpawner.cpp
extern "C" void cadence_register_component_TempListTime();  // track/EnviSpawner.cpp
extern "C" void cadence_register_component_MissTrigger();  // track/MissTrigger.cpp
extern "C" void cadence_register_component_NewConnect();  // track/NewConnect.cpp
extern "C" void cadence_register_component_Obstacle();  // track/Obstacle.cpp
extern "C" void cadence_register_component_ObstacleActionCue();  // track/ObstacleActionCue.cpp
extern "C" void cadence_register_component_ObstaclePivotSet();  // track/ObstaclePivotSet.cpp
extern "C" void cadence_register_component_Pool();  // track/Pool.cpp
extern "C" void cadence_register_component_Spawner();  // track/Spawner.cpp
extern "C" void cadence_register_component_TriggerBase();  // track/TriggerBase.cpp
extern "C" void cadence_register_component_ObsReward();  // track/TriggerBase.cpp
extern "C" void cadence_register_component_ConnectTrigger();  // track/TriggerBase.cpp
extern "C" void cadence_register_component_EndTrigger();  // track/TriggerBase.cpp
extern "C" void cadence_register_component_MusicVisual();  // song/MusicVisual.cpp
extern "C" void cadence_register_component_MusicVisualManager();  // song/MusicVisualManager.cpp
extern "C" void cadence_register_component_PlaybackManager();  // song/PlaybackManager.cpp
extern "C" void cadence_register_component_ConfigManager();  // data/ConfigManager.cpp
extern "C" void cadence_register_component_PopupAutoClose();  // screens/BasePopup.cpp
extern "C" void cadence_register_component_BattleScreen();  // screens/BattleScreen.cpp
extern "C" void cadence_register_component_EndGameScreen();  // screens/EndGameScreen.cpp
extern "C" void cadence_register_component_EndScreen();  // screens/EndScreen.cpp
extern "C" void cadence_register_component_GUIManager();  // screens/GUIManager.cpp
extern "C" void cadence_register_component_GadgetPanelTop();  // screens/GadgetPanelTop.cpp
extern "C" void cadence_register_component_MainScreen();  // screens/MainScreen.cpp
extern "C" void cadence_register_component_PausePopup();  // screens/PausePopup.cpp
extern "C" void cadence_register_component_SettingsPopup();  // screens/SettingsPopup.cpp
extern "C" void cadence_register_component_PopupCalibration();  // screens/PopupCalibration.cpp
extern "C" void cadence_register_component_PopupManager();  // screens/PopupManager.cpp
extern "C" void cadence_register_component_PopupMessage();  // screens/PopupMessage.cpp
extern "C" void cadence_register_component_PopupNetworkError();  // screens/PopupMessage.cpp
extern "C" void cadence_register_component_PopUpAdsLoading();  // screens/PopupMessage.cpp
extern "C" void cadence_register_component_RewardVisual();  // screens/RewardVisual.cpp
extern "C" void cadence_register_component_SceneBtn();  // screens/SceneBtn.cpp
extern "C" void cadence_register_component_SongPreview();  // screens/SongPreview.cpp
extern "C" void cadence_register_component_MenuWorld();  // screens/MenuWorld.cpp
extern "C" void cadence_register_component_FirstRunGuide();  // screens/FirstRunGuide.cpp
extern "C" void cadence_register_component_HowToPlayEntry();  // screens/FirstRunGuide.cpp
extern "C" void cadence_register_component_SongBrowser();  // screens/SongBrowser.cpp
extern "C" void cadence_register_component_SongBrowserRow();  // screens/SongBrowser.cpp
extern "C" void cadence_register_component_AdCard();  // screens/AdCard.cpp
extern "C" void cadence_register_component_ScreenNotice();  // screens/ScreenNotice.cpp
extern "C" void cadence_register_component_PlayUnlockBtn();  // screens/SceneBtn.cpp
extern "C" void cadence_register_component_SpriteQuality();  // screens/SpriteQuality.cpp
extern "C" void cadence_register_component_TopBar();  // screens/TopBar.cpp
extern "C" void cadence_register_component_TweenNumber();  // screens/TweenNumber.cpp
extern "C" void cadence_register_component_TweenText();  // screens/TweenText.cpp
extern "C" void cadence_register_component_YesNoPopup();  // screens/YesNoPopup.cpp
extern "C" void cadence_register_component_AnalyticService();  // services/AnalyticService.cpp
extern "C" void cadence_register_component_AppsFlyerService();  // services/AppsFlyerService.cpp
extern "C" void cadence_register_component_DoOnMainThread();  // services/DoOnMainThread.cpp
extern "C" void cadence_register_component_FirebaseManager();  // services/FirebaseManager.cpp
extern "C" void cadence_register_component_GameInitialManager();  // services/GameInitialManager.cpp
extern "C" void cadence_register_component_IAPService();  // services/IAPService.cpp
extern "C" void cadence_register_component_MessageBus();  // services/MessageBus.cpp
extern "C" void cadence_register_component_UserPropertiesTracker();  // services/UserPropertiesTracker.cpp
extern "C" void cadence_register_component_AdHelper();  // ads/AdHelper.cpp
extern "C" void cadence_register_component_AdsUtils();  // ads/AdsUtils.cpp
extern "C" void cadence_register_component_InHouseCrossPromotionHelper();  // ads/InHouseCrossPromotion.cpp
extern "C" void cadence_register_console_commands_GMCommand();  // console/GMCommand.cpp
extern "C" void cadence_register_component_GMCommandMobileConsole();  // console/GMCommandMobileConsole.cpp

namespace cadence {

void RegisterComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    cadence_register_component_BattleManager();
    cadence_register_component_CamBattle();
    cadence_register_component_FollowObj();
    cadence_register_component_HumanPartPivot();
    cadence_register_component_ModelSet();
    cadence_register_component_BobAnim();
    cadence_register_component_RopeManager();
    cadence_register_component_Rotator();
    cadence_register_component_LineRopeHelper();
    cadence_register_component_Player();
    cadence_register_state_hook_StateEnterManager();
    cadence_register_state_hook_MotionState();
    cadence_register_state_hook_SwitchRunState();
    cadence_register_state_hook_DeadState();
    cadence_register_state_hook_AnimatorMachineNone();
    cadence_register_state_hook_PlayerAnimator();
    cadence_register_component_EndEnvi();
    cadence_register_component_LoopEnvi();
    cadence_register_component_EnviSpawner();
    cadence_register_component_TempListTime();
    cadence_register_component_MissTrigger();
    cadence_register_component_NewConnect();
    cadence_register_component_Obstacle();
    cadence_register_component_ObstacleActionCue();
    cadence_register_component_ObstaclePivotSet();
    cadence_register_component_Pool();
    cadence_register_component_Spawner();
    cadence_register_component_TriggerBase();
    cadence_register_component_ObsReward();
    cadence_register_component_ConnectTrigger();
    cadence_register_component_EndTrigger();
    cadence_register_component_MusicVisual();
    cadence_register_component_MusicVisualManager();
    cadence_register_component_PlaybackManager();
    cadence_register_component_ConfigManager();
    cadence_register_component_PopupAutoClose();
    cadence_register_component_BattleScreen();
    cadence_register_component_EndGameScreen();
    cadence_register_component_EndScreen();
    cadence_register_component_GUIManager();
    cadence_register_component_GadgetPanelTop();
    cadence_register_component_MainScreen();
    cadence_register_component_PausePopup();
    cadence_register_component_SettingsPopup();
    cadence_register_component_PopupCalibration();
    cadence_register_component_PopupManager();
    cadence_register_component_PopupMessage();
    cadence_register_component_PopupNetworkError();
    cadence_register_component_PopUpAdsLoading();
    cadence_register_component_RewardVisual();
    cadence_register_component_SceneBtn();
    cadence_register_component_SongPreview();
    cadence_register_component_MenuWorld();
    cadence_register_component_FirstRunGuide();
    cadence_register_component_HowToPlayEntry();
    cadence_register_component_SongBrowser();
    cadence_register_component_SongBrowserRow();
    cadence_register_component_AdCard();
    cadence_register_component_ScreenNotice();
    cadence_register_component_PlayUnlockBtn();
    cadence_register_component_SpriteQuality();
    cadence_register_component_TopBar();
    cadence_register_component_TweenNumber();
    cadence_register_component_TweenText();
    cadence_register_component_YesNoPopup();
    cadence_register_component_AnalyticService();
    cadence_register_component_AppsFlyerService();
    cadence_register_component_DoOnMainThread();
    cadence_register_component_FirebaseManager();
    cadence_register_component_GameInitialManager();
    cadence_register_component_IAPService();
    cadence_register_component_MessageBus();
    cadence_register_component_UserPropertiesTracker();
    cadence_register_component_AdHelper();
    cadence_register_component_AdsUtils();
    cadence_register_component_InHouseCrossPromotionHelper();
    cadence_register_console_commands_GMCommand();
    cadence_register_component_GMCommandMobileConsole();
    RegisterEngineComponents();
    // Not a type, but registered with them: the ad flows' start once the build settings are read.
    InstallAdsStartup();
}

}  // namespace cadence
