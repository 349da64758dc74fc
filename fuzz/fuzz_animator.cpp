// libFuzzer target: animator controller files. Whatever loads is driven for a while with every parameter
// poked, and a hook of its own may jump states or swap the controller from inside a step, as the
// runner's hooks do; nothing may crash, read freed hook objects or loop for ever.
#include "app/Startup.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Animator.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/World.h"

namespace {

std::shared_ptr<engine::AnimatorController> g_current;

class FuzzHook : public engine::StateMachineBehaviour {
public:
    std::string play;     // state to jump to on entry
    std::string trigger;  // trigger to set every update
    bool swap = false;    // hands the animator the same controller again on exit
    int calls = 0;

    void OnStateEnter(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
        if (!play.empty() && ++calls < 4) a.Play(play);
    }
    void OnStateUpdate(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
        if (!trigger.empty()) a.SetTrigger(trigger);
    }
    void OnStateExit(engine::Animator& a, const engine::AnimatorStateInfo&, int) override {
        if (swap && ++calls < 4) a.SetController(g_current);
    }
    static void DeclareFields(engine::FieldList<FuzzHook>& f) {
        f("play", &FuzzHook::play)("trigger", &FuzzHook::trigger)("swap", &FuzzHook::swap);
    }
};
CADENCE_STATE_HOOK(FuzzHook);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::Debug::SetStderrEnabled(false);
        cadence::RegisterEngineComponents();
        cadence_register_state_hook_FuzzHook();
        return true;
    }();
    (void)quiet;
    if (size > 64 * 1024) return 0;
    engine::Json j = engine::Json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size,
                                         nullptr, false);
    if (j.is_discarded()) return 0;
    engine::ReadContext ctx("fuzz/Anim.json");
    auto controller = engine::AnimatorController::FromJson(j, ctx);
    if (!controller) {
        if (ctx.ok()) std::abort();  // a refused controller says why
        return 0;
    }
    if (controller->states().empty()) std::abort();
    g_current = controller;
    engine::World& w = engine::World::Get();
    engine::GameObject* go = w.CreateObject("Animated");
    engine::Animator* a = go->AddComponent<engine::Animator>();
    a->SetController(controller);
    const auto& params = controller->parameters();
    for (int frame = 0; frame < 40; ++frame) {
        const auto& p = params.empty() ? engine::AnimatorParameter{} : params[static_cast<size_t>(frame) % params.size()];
        switch (p.type) {
            case engine::AnimatorParameterType::Bool: a->SetBool(p.name, frame % 3 == 0); break;
            case engine::AnimatorParameterType::Int: a->SetInteger(p.name, frame % 5 - 2); break;
            case engine::AnimatorParameterType::Float: a->SetFloat(p.name, static_cast<float>(frame) * 0.25f - 3); break;
            case engine::AnimatorParameterType::Trigger: a->SetTrigger(p.name); break;
        }
        if (frame == 20 && !controller->states().empty()) a->Play(controller->states().back().name);
        if (frame == 30) a->speed = -1;
        w.Step(frame % 7 == 0 ? 0.5 : 1.0 / 60);
        (void)a->GetCurrentAnimatorStateInfo();
    }
    w.Reset();
    g_current.reset();
    return 0;
}
