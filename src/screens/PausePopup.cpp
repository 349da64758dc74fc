#include "screens/PausePopup.h"

#include "gameplay/BattleManager.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "screens/PopupManager.h"

PausePopup* PausePopup::Create() {
    if (instance) DestroyPopup();
    engine::GameObject* tpl = engine::Resources::Load(kTemplate);
    if (!tpl) {
        engine::Debug::LogError(std::string("Popup template ") + kTemplate + " not found");
        return nullptr;
    }
    engine::GameObject* go = engine::Instantiate(tpl);
    go->name = tpl->name;
    PausePopup* p = go->GetComponent<PausePopup>();
    if (!p) {
        engine::Debug::LogError(std::string("Popup template ") + kTemplate + " has no PausePopup");
        engine::Destroy(go);
        return nullptr;
    }
    instance = engine::Ref<PausePopup>(p);
    if (PopupManager* pm = PopupManager::instance()) pm->Add(go, {0, 0, 0}, true, false);
    if (engine::Trace::enabled())
        engine::Trace::Write("popup", {{"kind", "PausePopup"}, {"text", p->titleLabel ? p->titleLabel->GetText() : std::string()}});
    return p;
}

void PausePopup::DestroyPopup() {
    if (PausePopup* p = instance.get()) {
        BasePopup::DestroyPopup(p);
        p->gameObject()->SetActive(false);
        engine::Destroy(p->gameObject());
    }
    instance = engine::Ref<PausePopup>();
}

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
