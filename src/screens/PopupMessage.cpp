/*
 * Creates and closes the message popups that share one slot. Each kind's create function goes
 * through CreateInSlot, which empties the slot, builds the popup from its template, registers it
 * with PopupManager and sets the text. A plain message closes on a timer started when its tween
 * ends, while a network error closes through OnClickBtnOK, whether by button, back key or timer.
 * ScreenAdOutcomes connects the ads notice to the same slot.
 */
#include "screens/PopupMessage.h"

#include "gameplay/BattleManager.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "screens/PopupManager.h"
#include "song/PlaybackManager.h"

namespace {
// The derived kinds are tested first; whatever is left is reported as a plain message.
const char* KindName(const PopupMessage* p) {
    if (dynamic_cast<const PopupNetworkError*>(p)) return "PopupNetworkError";
    if (dynamic_cast<const PopUpAdsLoading*>(p)) return "PopUpAdsLoading";
    return "PopupMessage";
}
}  // namespace

template <class T>
T* PopupMessage::CreateInSlot(const char* templatePath, const std::string& message, float displayTime_, bool isNetworkError,
                              bool isNetwork) {
    // The old message goes before the template is loaded, so a failed load leaves the slot empty.
    if (instance) DestroyPopup();
    engine::GameObject* tpl = engine::Resources::Load(templatePath);
    if (!tpl) {
        engine::Debug::LogError(std::string("Popup template ") + templatePath + " not found; message \"" + message + "\" not shown");
        return nullptr;
    }
    engine::GameObject* go = engine::Instantiate(tpl);
    // PopupManager compares object names with its lists, so the copy must carry the template's
    // exact name.
    go->name = tpl->name;
    T* p = go->GetComponent<T>();
    if (!p) {
        engine::Debug::LogError(std::string("Popup template ") + templatePath + " has no popup component of its kind");
        engine::Destroy(go);
        return nullptr;
    }
    instance = engine::Ref<PopupMessage>(p);
    // The compile-time test keeps the OnInit call out of the other kinds, which have no such
    // method.
    if constexpr (std::is_same_v<T, PopupNetworkError>) {
        if (isNetwork) p->OnInit(isNetworkError, displayTime_);
    }
    if (PopupManager* pm = PopupManager::instance()) pm->Add(go, {0, 0, 0}, true, false);
    else engine::Debug::LogError("Popups: no object tagged \"PopupManager\"; the popup is not stacked");
    // Add sets the same scale, but it does not run when there is no PopupManager.
    go->transform()->SetLocalScale(engine::Vec3::one);
    if (p->label) p->label->SetText(message);
    if (engine::Trace::enabled()) engine::Trace::Write("popup", {{"kind", KindName(p)}, {"text", message}});
    return p;
}

PopupMessage* PopupMessage::Create(const std::string& message, float) { return Create(message); }

PopupMessage* PopupMessage::Create(const std::string& message) {
    return CreateInSlot<PopupMessage>(PopupMessage::kTemplate, message, 0, false, false);
}

void PopupMessage::DestroyPopup() {
    if (PopupMessage* p = instance.get()) {
        if (engine::Trace::enabled())
            engine::Trace::Write("popup_closed", {{"kind", KindName(p)}, {"text", p->label ? p->label->GetText() : std::string()}});
        engine::GameObject* go = p->gameObject();
        // Hides the popup at once, without waiting for its destruction.
        go->SetActive(false);
        engine::Destroy(go);
    }
    instance = engine::Ref<PopupMessage>();
}

void PopupMessage::OnBackBtnClick() { DestroyPopup(); }

void PopupMessage::OnRotFinished() {
    // Puts the popup upright whatever angle the tween ended on, then starts the closing timer.
    transform()->SetLocalRotation(engine::IdentityRotation());
    StartRoutine("WaitAndClose", WaitAndClose());
}

engine::Routine PopupMessage::WaitAndClose() {
    co_await engine::WaitForSeconds(displayTime);
    DestroyPopup();
}

// ---- network error -------------------------------------------------------------------------------------

PopupNetworkError* PopupNetworkError::CreateMessage(const std::string& message, float display_time, bool isNetworkError) {
    return CreateInSlot<PopupNetworkError>(PopupNetworkError::kTemplate, message, display_time, isNetworkError, true);
}

PopupNetworkError* PopupNetworkError::CreateContentFault(const std::string& message) {
    PopupNetworkError* p = CreateInSlot<PopupNetworkError>(PopupNetworkError::kTemplate, message, 0, false, true);
    // Set after creation because CreateInSlot does not carry this flag. The display time of 0
    // starts no timer, so only OK or the back key closes this message.
    if (p) p->returnToSongList = true;
    return p;
}

// No display time: the message waits for OK.
void PopupNetworkError::OnInit(bool isNetworkError_, float display_time) {
    isNetworkError = isNetworkError_;
    alreadyClickBtnOk = false;
    if (display_time > 0) StartRoutine("WaitDestroy", WaitDestroy(display_time));
}

engine::Routine PopupNetworkError::WaitDestroy(float display_time) {
    co_await engine::WaitForSeconds(display_time);
    // If OK was pressed during the wait the flag is already set, and the retry is not started a
    // second time.
    if (!alreadyClickBtnOk) OnClickBtnOK();
}

void PopupNetworkError::OnClickBtnOK() {
    engine::Debug::Log("CLICK OK");
    alreadyClickBtnOk = true;
    // Remembers which popup this is, because Init below may put a new message into the slot.
    // Comparing the two afterwards tells whether the slot still holds this one.
    engine::Ref<PopupMessage> self(this);
    if (isNetworkError) {
        if (PlaybackManager* pb = PlaybackManager::instance.get()) pb->Init();
        else engine::Debug::LogWarning("PopupNetworkError: no level loader to retry");
    }
    // A retry that failed at once has already put up its own message; that one stays.
    if (!instance || instance == self) DestroyPopup();
    // A content fault is created with isNetworkError false, so it skips the retry and goes from
    // closing straight to the song list.
    if (returnToSongList) BattleManager::GoMain();
}

void PopupNetworkError::DeclareFields(engine::FieldList<PopupNetworkError>& f) {
    PopupMessage::DeclareFields(f);
    f.Method("OnClickBtnOK", &PopupNetworkError::OnClickBtnOK);
}

// ---- ads loading ----------------------------------------------------------------------------------------

PopUpAdsLoading* PopUpAdsLoading::CreateMessage(const std::string& message) {
    return CreateInSlot<PopUpAdsLoading>(PopUpAdsLoading::kTemplate, message, 0, false, false);
}

CADENCE_COMPONENT(PopupMessage);
CADENCE_COMPONENT(PopupNetworkError);
CADENCE_COMPONENT(PopUpAdsLoading);

AdOutcomes ScreenAdOutcomes(std::function<void()> onWatched, std::function<void()> onFailed) {
    AdOutcomes o;
    o.onWatched = std::move(onWatched);
    o.onFailed = std::move(onFailed);
    // Captures nothing: the notice is found again through the shared slot, so this callback does
    // not depend on the screen that asked for the ad.
    o.loadingNotice = [](bool loading) {
        if (loading) PopUpAdsLoading::CreateMessage("Loading Ads");
        else PopupMessage::DestroyPopup();
    };
    return o;
}
