// The animator end to end: a controller file, a template that names it, parameters, transitions, state
// hooks and events as the frame loop drives them.
#include "platform/Animator.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> v;
    return v;
}

// Writes "tag.enter" / "tag.update" / "tag.exit"; `budget` is a setting a hook uses up, as the game's
// hooks use up their movement time.
class RecordHook : public StateMachineBehaviour {
public:
    std::string tag;
    int budget = 0;
    void OnStateEnter(Animator&, const AnimatorStateInfo& info, int) override {
        --budget;
        Log().push_back(tag + ".enter");
        EXPECT_TRUE(info.IsName(tag));
    }
    void OnStateUpdate(Animator&, const AnimatorStateInfo&, int) override { Log().push_back(tag + ".update"); }
    void OnStateExit(Animator&, const AnimatorStateInfo&, int) override { Log().push_back(tag + ".exit"); }
    static void DeclareFields(FieldList<RecordHook>& f) { f("tag", &RecordHook::tag)("budget", &RecordHook::budget); }
};
CADENCE_STATE_HOOK(RecordHook);

class FootListener : public Component {
public:
    void OnFoot(const std::string& which) { Log().push_back("foot " + which); }
    static void DeclareFields(FieldList<FootListener>& f) { f.Method("OnFoot", &FootListener::OnFoot); }
};
CADENCE_COMPONENT(FootListener);

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What start-up would register for the test's own types.
        cadence_register_state_hook_RecordHook();
        cadence_register_component_FootListener();
        World::Get().Reset();
        Time::Reset();
        Resources::SetSearchRoots({CADENCE_TEST_DIR});
        Resources::ClearCache();
        Log().clear();
        system_ = World::Get().AddSystem(FramePhase::Animators, [] { Animator::StepAll(); });
        listener_ = Debug::AddListener([this](const std::string& m, const std::string&, LogType t) {
            if (t == LogType::Warning) warnings_.push_back(m);
            if (t == LogType::Error || t == LogType::Exception) errors_.push_back(m);
        });
    }
    void TearDown() override {
        Debug::RemoveListener(listener_);
        World::Get().RemoveSystem(system_);
        World::Get().Reset();
        Resources::SetSearchRoots({});
        Resources::ClearCache();
        Time::Reset();
        EXPECT_EQ(errors_, std::vector<std::string>{});
    }
    Animator* MakeRunner() {
        GameObject* tpl = Resources::Load("Prefabs/Animated");
        EXPECT_NE(tpl, nullptr);
        GameObject* go = Instantiate(tpl);
        return go->GetComponent<Animator>();
    }
    static void Step(double s = 0.1) { World::Get().Step(s); }
    static std::vector<std::string> Take() {
        auto v = Log();
        Log().clear();
        return v;
    }
    int system_ = 0;
    int listener_ = 0;
    std::vector<std::string> warnings_, errors_;
};

using V = std::vector<std::string>;

TEST_F(AnimatorTest, TransitionsOnBoolTriggerIntAndExitTimeWithHookOrder) {
    Animator* a = MakeRunner();
    ASSERT_TRUE(a && a->runtimeAnimatorController);
    EXPECT_EQ(a->currentStateName(), "Idle");  // about to enter
    Step();
    EXPECT_EQ(Take(), V{"Idle.enter"});  // no update hook in the frame a state is entered
    Step();
    EXPECT_EQ(Take(), V{"Idle.update"});

    a->SetBool("Running", true);
    Step();
    EXPECT_EQ(Take(), (V{"Idle.exit", "Run.enter"}));
    EXPECT_TRUE(a->IsInState("Run"));
    Step();
    EXPECT_EQ(Take(), V{"Run.update"});

    // A trigger is used up by the transition that tests it: back in Run it does not jump again.
    a->SetTrigger("Jump");
    Step();
    EXPECT_EQ(Take(), (V{"Run.exit", "Jump.enter"}));
    // Jump lasts 0.5 s at state speed 2: normalised time 1 after 0.25 s; frames of 0.1 s reach it at the third.
    Step();
    Step();
    EXPECT_TRUE(a->IsInState("Jump"));
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().normalizedTime, 0.8f, 1e-4);
    Take();
    Step();
    EXPECT_EQ(Take(), (V{"Jump.exit", "Run.enter"}));
    Step();
    Step();
    EXPECT_TRUE(a->IsInState("Run"));

    // Float, then the any-state int: from anywhere, once (not re-entered while it holds).
    a->SetFloat("Speed", 6);
    Step();
    EXPECT_TRUE(a->IsInState("Sprint"));
    a->SetInteger("DieType", 1);
    Step();
    EXPECT_TRUE(a->IsInState("Sprint"));
    a->SetInteger("DieType", 2);
    Step();
    EXPECT_TRUE(a->IsInState("Dead"));
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo().normalizedTime, 0);
    Step();
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().normalizedTime, 0.1f, 1e-5);
    EXPECT_EQ(a->GetInteger("DieType"), 2);
}

TEST_F(AnimatorTest, AnimatorAndTimeScaleSpeedUpTheStateClock) {
    Animator* a = MakeRunner();
    a->speed = 2;
    Time::SetTimeScale(0.5f, "test");
    Step();  // enters Idle
    Step();
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo().normalizedTime, 0.1f, 1e-5);  // 0.1 s x 0.5 x 2
    Time::SetTimeScale(1, "test");
}

TEST_F(AnimatorTest, EverySwapBuildsFreshHooksFromTheSettings) {
    Animator* a = MakeRunner();
    Step();  // Idle
    a->SetBool("Running", true);
    Step();  // Run: its hook spends one of its budget of 2
    auto first = a->GetBehaviours<RecordHook>();
    ASSERT_EQ(first.size(), 3u);
    RecordHook* run = first[1];
    EXPECT_EQ(run->tag, "Run");
    EXPECT_EQ(run->budget, 1);
    Take();

    // The swap forgets the state without exit hooks and starts over at the default state with the
    // parameters' defaults and new hook objects carrying the file's settings.
    a->SetController(a->runtimeAnimatorController);
    auto second = a->GetBehaviours<RecordHook>();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_NE(second[1], run);
    EXPECT_EQ(second[1]->budget, 2);
    EXPECT_FALSE(a->GetBool("Running"));
    EXPECT_EQ(a->currentStateName(), "Idle");
    Step();
    EXPECT_EQ(Take(), V{"Idle.enter"});

    // Two animators on the same controller never share hook objects.
    Animator* b = MakeRunner();
    EXPECT_NE(b->GetBehaviours<RecordHook>()[1], second[1]);

    // Play leaves the current state with its exit hooks.
    a->Play("Jump");
    Step();
    EXPECT_EQ(Take(), (V{"Idle.exit", "Jump.enter", "Idle.enter"}));  // then b's first step
}

TEST_F(AnimatorTest, EventsFireOncePerLoopInTimeOrder) {
    Animator* a = MakeRunner();
    Step();  // Idle
    a->SetBool("Running", true);
    Step();  // Run entered
    Take();
    for (int i = 0; i < 20; ++i) Step();  // 2 s in Run
    V feet;
    for (auto& s : Take())
        if (s.rfind("foot", 0) == 0) feet.push_back(s);
    EXPECT_EQ(feet, (V{"foot left", "foot right", "foot left", "foot right"}));

    // One long frame covering several loops still calls each event once per loop, in order.
    a->speed = 10;
    Step(0.3);  // 3 s of the state: from 2.0 to 5.0
    feet.clear();
    for (auto& s : Take())
        if (s.rfind("foot", 0) == 0) feet.push_back(s);
    EXPECT_EQ(feet, (V{"foot left", "foot right", "foot left", "foot right", "foot left", "foot right"}));
}

TEST_F(AnimatorTest, UnknownParametersWarnOnceAndNullControllersDoNothing) {
    Animator* a = MakeRunner();
    a->SetBool("Nope", true);
    a->SetBool("Nope", true);
    EXPECT_FALSE(a->GetBool("Nope"));
    a->SetTrigger("Running");  // a bool, not a trigger
    EXPECT_FALSE(a->GetBool("Running"));
    EXPECT_EQ(warnings_.size(), 2u);  // the unknown name once, the wrong type once
    EXPECT_NE(warnings_[0].find("\"Nope\""), std::string::npos);

    GameObject* bare = GameObject::Create("Bare");
    Animator* n = bare->AddComponent<Animator>();
    Step();
    EXPECT_EQ(n->currentStateName(), "");
    EXPECT_EQ(n->GetCurrentAnimatorStateInfo().name, "");
    n->SetController(AnimatorController::Load("Runner"));
    Step();
    EXPECT_TRUE(n->IsInState("Idle"));
    n->SetController(nullptr);
    Step();
    EXPECT_EQ(n->currentStateName(), "");
}

TEST(AnimatorControllerFile, ProblemsNameTheFileAndTheMember) {
    cadence_register_state_hook_RecordHook();  // what start-up would register for the test's own hook
    // One case per kind of fault: every problem line in full, and whether the controller still loads
    // (a broken entry is left out, the rest kept; without a usable state nothing loads).
    struct Case {
        const char* json;
        std::vector<std::string> problems;
        bool loads = true;
    } cases[] = {
        // Reading: members of the wrong type, names of a type or a mode that do not exist.
        {R"({"states": [{"name": "A", "length": "long", "loop": 1}]})", {"states[0].length: expected a number, found a text"}},
        {R"({"parameters": [{"name": "n", "type": "number"}], "states": [{"name": "A"}]})",
         {"parameters[0].type: unknown value \"number\" (bool, int, float, trigger)"}},
        {R"({"parameters": [{"name": "f", "type": "float"}], "states": [{"name": "A"}],
             "transitions": [{"from": "A", "to": "A", "conditions": [{"param": "f", "mode": "less", "value": 1},
                                                                     {"param": "f", "mode": "Greater2", "value": 1}]}]})",
         {"transitions[0].conditions[1].mode: unknown value \"Greater2\" (if, ifNot, equals, notEquals, greater, less)"}},
        {R"({"states": [{"name": "A", "hooks": [{"type": "NoSuchHook"}, {"type": "RecordHook", "budget": "lots"}]}]})",
         {"states[0].hooks[0].type: unknown state hook type \"NoSuchHook\"", "states[0].hooks[1].budget: expected a whole number, found a text"}},
        {R"({"states": [{"name": "A"}, 7]})", {"states[1]: expected an object, found a whole number"}},
        {R"({"states": "A"})", {"states: expected a list, found a text"}, false},
        // The check after reading: names given, unique and known, modes that fit, values, lengths and times.
        {R"({"states": [{"name": "A"}, {"length": 2}], "parameters": [{"type": "bool"}]})",
         {"parameters[0].name: missing or empty: a name is needed", "states[1].name: missing or empty: a name is needed"}},
        {R"({"parameters": [{"name": "b", "type": "bool"}, {"name": "b", "type": "int"}], "states": [{"name": "A"}, {"name": "A"}]})",
         {"parameters[1]: parameter \"b\" is declared twice", "states[1]: state \"A\" is declared twice"}},
        {R"({"parameters": [{"name": "b", "type": "bool", "default": 3}, {"name": "t"}], "states": [{"name": "A"}]})",
         {"parameters[0].default: expected a truth value, found a whole number", "parameters[1].type: missing: one of bool, int, float, trigger"}},
        {R"({"states": [{"name": "A"}], "defaultState": "B", "transitions": [{"from": "Z", "to": "A"}, {"from": "A", "to": "B"}]})",
         {"defaultState: unknown state \"B\"", "transitions[0].from: unknown state \"Z\"", "transitions[1].to: unknown state \"B\""}},
        {R"({"parameters": [{"name": "n", "type": "int"}, {"name": "t", "type": "trigger"}], "states": [{"name": "A"}],
             "anyState": [{"to": "A", "conditions": [{"param": "p", "mode": "if"}, {"param": "n", "mode": "if"}, {"param": "t", "mode": "ifNot"}]}]})",
         {"anyState[0].conditions[0].param: unknown parameter \"p\"",
          "anyState[0].conditions[1].mode: mode \"if\" does not apply to the int parameter \"n\"",
          "anyState[0].conditions[2].mode: mode \"ifNot\" does not apply to the trigger parameter \"t\""}},
        {R"({"parameters": [{"name": "n", "type": "int"}], "states": [{"name": "A"}],
             "anyState": [{"to": "A", "conditions": [{"param": "n", "mode": "equals"}, {"param": "n", "mode": "less", "value": 1.5},
                                                     {"param": "n", "mode": "greater", "value": "1"}]}]})",
         {"anyState[0].conditions[0]: mode \"equals\" needs a \"value\"",
          "anyState[0].conditions[1].value: expected a whole number for the int parameter \"n\"",
          "anyState[0].conditions[2].value: expected a number, found a text"}},
        {R"({"states": [{"name": "A", "length": 0, "events": [{"time": 2, "function": "F"}, {"time": 0.5, "arg": [1]}]}]})",
         {"states[0].length: must be above 0 seconds", "states[0].events[0].time: event time 2.000000 is outside the state (0..1.000000 s)",
          "states[0].events[1].function: missing or empty: a name is needed"}},
        {R"({"states": [{"name": ""}]})", {"states[0].name: missing or empty: a name is needed", "states: no usable state"}, false},
        {R"({"states": []})", {"states: a controller needs at least one state"}, false},
    };
    for (const auto& c : cases) {
        ReadContext ctx("Animators/Broken.json");
        auto ctl = AnimatorController::FromJson(Json::parse(c.json), ctx);
        std::vector<std::string> want;
        for (const auto& p : c.problems) want.push_back("Animators/Broken.json: " + p);
        EXPECT_EQ(ctx.errors(), want) << c.json;
        EXPECT_EQ(ctl != nullptr, c.loads) << c.json;
    }
    // What is sound is kept: the broken parameter, hook, event and transition are left out, the rest stays,
    // a state with a wrong-typed member keeps its default.
    ReadContext ctx("x");
    auto ctl = AnimatorController::FromJson(Json::parse(R"({
        "parameters": [{"name": "p", "type": "real"}, {"name": "q", "type": "bool", "default": true}],
        "states": [{"name": "A", "length": "long", "hooks": [{"type": "Nope"}, {"type": "RecordHook", "tag": "A"}],
                    "events": [{"time": 9, "function": "F"}, {"time": 0.5, "function": "G", "arg": 3}]},
                   {"name": "B"}],
        "transitions": [{"from": "A", "to": "C"}, {"from": "A", "to": "B", "conditions": [{"param": "q", "mode": "if"}]}],
        "anyState": [{"to": "B", "conditions": [{"param": "p", "mode": "if"}]}, {"to": "A", "canTransitionToSelf": true}]})"),
                                            ctx);
    ASSERT_TRUE(ctl);
    EXPECT_EQ(ctx.errors().size(), 6u);
    ASSERT_EQ(ctl->parameters().size(), 1u);
    EXPECT_TRUE(ctl->parameters()[0].defaultBool);
    ASSERT_EQ(ctl->states().size(), 2u);
    const auto& a = ctl->states()[0];
    EXPECT_EQ(a.length, 1.0f);
    ASSERT_EQ(a.hooks.size(), 1u);
    EXPECT_EQ(a.hooks[0].type->name, "RecordHook");
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].arg, "3");
    ASSERT_EQ(ctl->transitions().size(), 2u);
    EXPECT_EQ(a.transitions, std::vector<int>{0});
    EXPECT_EQ(ctl->anyStateTransitions(), std::vector<int>{1});
    EXPECT_TRUE(ctl->transitions()[1].canTransitionToSelf);
}

}  // namespace
