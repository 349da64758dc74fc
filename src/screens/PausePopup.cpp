/*
 * Passes the pause popup's buttons on to the battle: Resume calls ResumeGame, while Restart and
 * Songs share LeavePause and differ only in its flag, false and true. When a battle exists the
 * handlers do not close the popup themselves; only without one do they call DestroyPopup directly.
 */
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

void PausePopup::OnResumeClick() {
    if (BattleManager* bm = BattleManager::instance.get()) bm->ResumeGame();
    else DestroyPopup();
}

void PausePopup::OnRestartClick() {
    if (BattleManager* bm = BattleManager::instance.get()) bm->LeavePause(false);
    else DestroyPopup();
}

void PausePopup::OnSongsClick() {
    if (BattleManager* bm = BattleManager::instance.get()) bm->LeavePause(true);
    else DestroyPopup();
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
