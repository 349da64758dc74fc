#include "screens/PausePopup.h"

#include "gameplay/BattleManager.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "screens/PopupManager.h"

PausePopup* PausePopup::Create() {
    PausePopup* p = CreateInSlot(kTemplate, instance);
    if (!p) return nullptr;
    // The title is read only while tracing is on; a template without a title label is recorded
    // with empty text.
    if (engine::Trace::enabled())
        engine::Trace::Write("popup", {{"kind", "PausePopup"}, {"text", p->titleLabel ? p->titleLabel->GetText() : std::string()}});
    return p;
}

void PausePopup::DestroyPopup() { DestroyInSlot(instance); }

namespace {
// The game the popup pauses; without one (its level has gone) a button only closes the popup.
template <class F>
void OnGame(F&& then) {
    if (BattleManager* bm = BattleManager::instance.get()) then(*bm);
    else PausePopup::DestroyPopup();
}
}  // namespace

void PausePopup::OnResumeClick() {
    OnGame([](BattleManager& bm) { bm.ResumeGame(); });
}

void PausePopup::OnRestartClick() {
    OnGame([](BattleManager& bm) { bm.LeavePause(false); });
}

void PausePopup::OnSongsClick() {
    OnGame([](BattleManager& bm) { bm.LeavePause(true); });
}

void PausePopup::OnBackBtnClick() { OnResumeClick(); }

void PausePopup::DeclareFields(engine::FieldList<PausePopup>& f) {
    BasePopup::DeclareFields(f);
    f("titleLabel", &PausePopup::titleLabel);
    f.Method("OnResumeClick", &PausePopup::OnResumeClick)
        .Method("OnRestartClick", &PausePopup::OnRestartClick)
        .Method("OnSongsClick", &PausePopup::OnSongsClick);
}

CADENCE_COMPONENT(PausePopup);
