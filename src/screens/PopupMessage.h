#pragma once
// The three message popups. They share one slot: at most one message (plain, network error or ads
// loading) is up at a time, and a new one replaces the old.
#include "ads/AdsUtils.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"
#include "platform/ui/UIWidget.h"
#include "screens/BasePopup.h"

#include <string>

class PopupMessage : public BasePopup {
public:
    engine::Ref<engine::UILabel> label;
    float displayTime = 2;
    static inline engine::Ref<PopupMessage> instance;

    static constexpr const char* kTemplate = "GUI/Popup/PopupMessage";

    // A plain message that closes itself displayTime seconds after its appearance tween ends.
    static PopupMessage* Create(const std::string& message, float display_time);
    static PopupMessage* Create(const std::string& message);
    // Closes whatever message the shared slot holds.
    static void DestroyPopup();

    void OnBackBtnClick() override;
    // End of the appearance tween (wired in the template).
    void OnRotFinished();
    engine::Routine WaitAndClose();

    template <class T>
    static void DeclareFields(engine::FieldList<T>& f) {
        BasePopup::DeclareFields(f);
        f("label", &PopupMessage::label)("displayTime", &PopupMessage::displayTime);
        f.Method("OnRotFinished", &PopupMessage::OnRotFinished);
    }

protected:
    // Steps shared by the three kinds: replace the slot's popup, make this one, stack it, set its text.
    template <class T>
    static T* CreateInSlot(const char* templatePath, const std::string& message, float displayTime, bool isNetworkError,
                           bool isNetwork);
};

class PopupNetworkError : public PopupMessage {
public:
    bool alreadyClickBtnOk = false;
    bool isNetworkError = false;

    static constexpr const char* kTemplate = "GUI/Popup/PopupNetworkError";

    // A message with OK that closes itself after display_time seconds; a network error retries the
    // level's downloads when it closes.
    static PopupNetworkError* CreateMessage(const std::string& message, float display_time, bool isNetworkError);
    // A level that cannot be played: the message stays until OK, which returns to the song list.
    static PopupNetworkError* CreateContentFault(const std::string& message);
    bool returnToSongList = false;

    void OnInit(bool isNetworkError, float display_time);
    engine::Routine WaitDestroy(float display_time);
    void OnClickBtnOK();
    void OnBackBtnClick() override { OnClickBtnOK(); }

    static void DeclareFields(engine::FieldList<PopupNetworkError>& f);
};

class PopUpAdsLoading : public PopupMessage {
public:
    static constexpr const char* kTemplate = "GUI/Popup/PopUpAdsLoading";
    static PopUpAdsLoading* CreateMessage(const std::string& message);
    // A tap cannot dismiss it; whoever put it up takes it down.
    void OnBackBtnClick() override {}

    static void DeclareFields(engine::FieldList<PopUpAdsLoading>& f) { PopupMessage::DeclareFields(f); }
};

// An ad request from the screens: the "Loading Ads" notice while the ad loads, then `onWatched` or
// `onFailed` (either may be empty).
AdOutcomes ScreenAdOutcomes(std::function<void()> onWatched, std::function<void()> onFailed);
