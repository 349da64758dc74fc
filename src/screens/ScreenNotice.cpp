#include "screens/ScreenNotice.h"

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"
#include "platform/ui/UIRoot.h"

ScreenNotice* ScreenNotice::Show(engine::GameObject* host, const std::string& text, float seconds) {
    if (ScreenNotice* old = current_.get()) engine::Destroy(old->gameObject());
    current_ = engine::Ref<ScreenNotice>();
    engine::GameObject* tpl = engine::Resources::Load(kTemplate);
    if (!tpl || !host) {
        if (!tpl) engine::Debug::LogError(std::string("ScreenNotice: template ") + kTemplate + " is missing");
        return nullptr;
    }
    engine::GameObject* go = engine::AddChild(host, tpl);
    ScreenNotice* n = go ? go->GetComponent<ScreenNotice>() : nullptr;
    if (!n) return nullptr;
    if (n->label) n->label->SetText(text);
    n->secondsLeft = seconds;
    current_ = engine::Ref<ScreenNotice>(n);
    return n;
}

void ScreenNotice::Update() {
    if ((secondsLeft -= engine::Time::unscaledDeltaTime) <= 0) engine::Destroy(gameObject());
}

void ScreenNotice::OnDisable() { engine::Destroy(gameObject()); }

CADENCE_COMPONENT(ScreenNotice);
