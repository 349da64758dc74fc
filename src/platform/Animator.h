#pragma once
// The animator: controller assets (parameters, states, transitions, state hooks, events) and the component
// that runs one. Nothing is drawn; what the game needs is the state machine and the hooks it calls.
//
// Each frame (FramePhase::Animators, after Update and routines), for every active and enabled animator in
// creation order:
//   1. A pending entry (first update, after SetController, after Play) enters its state: the old state's
//      exit hooks when Play leaves one, then the new state's enter hooks. Nothing else moves this frame
//      for that state but steps 3 and 4 (its clock starts at 0).
//   2. Otherwise the state's clock advances by Time::deltaTime x speed x the state's speed; events whose
//      time was reached are called (in time order; a looping state calls them once per loop).
//   3. Transitions are checked: any-state transitions first, then the current state's, in file order. The
//      first whose conditions all hold (and whose exit time, if it has one, was reached) is taken: the
//      triggers it tested are used up, the old state's exit hooks run, then the new state's enter hooks.
//      At most one transition per frame.
//   4. The update hooks of the current state run, unless it was entered in this frame.
// A swap of controller (SetController) forgets the old state without exit hooks, resets the parameters to
// the new controller's defaults and builds fresh hook objects from the controller's settings; the default
// state is entered at the next animator step.
#include "platform/GameObject.h"
#include "platform/Resources.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

class Animator;

struct AnimatorStateInfo {
    std::string name;
    float length = 1;           // seconds of the state at speed 1
    float normalizedTime = 0;   // seconds in the state / length; a looping state goes past 1
    bool loop = false;
    float speed = 1;
    bool IsName(const std::string& n) const { return name == n; }
};

// Hook objects attached to animator states. Subclasses override what they need, declare their settings
// with a static DeclareFields(engine::FieldList<Type>&) and register with CADENCE_STATE_HOOK(Type).
// A hook base shared by several hooks can declare `template <class T> static void DeclareFields(FieldList<T>&)`
// so a derived hook calls it with its own list.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*info*/, int /*layerIndex*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*info*/, int /*layerIndex*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*info*/, int /*layerIndex*/) {}

    // The name it was registered under ("" when made outside a controller).
    const std::string& hookTypeName() const { return typeName_; }

private:
    friend class AnimatorController;
    friend class Animator;
    std::string typeName_;
};

struct StateHookType {
    std::string name;
    std::function<std::unique_ptr<StateMachineBehaviour>()> make;
    std::function<void*(StateMachineBehaviour*)> self;  // the object as its own type, for the field functions
    std::vector<FieldInfo> fields;
};

class StateHookRegistry {
public:
    static const StateHookType* Find(const std::string& name);
    static void Add(StateHookType type);
    static std::vector<std::string> Names();
};

namespace detail {
template <class T>
struct StateHookRegistrar {
    explicit StateHookRegistrar(const char* name) {
        static_assert(std::is_base_of_v<StateMachineBehaviour, T>);
        StateHookType t;
        t.name = name;
        t.make = [] { return std::unique_ptr<StateMachineBehaviour>(new T()); };
        t.self = [](StateMachineBehaviour* b) -> void* { return static_cast<T*>(b); };
        if constexpr (HasDeclareFields<T>::value) t.fields = FieldsOf<T>().fields;
        StateHookRegistry::Add(std::move(t));
    }
};
}  // namespace detail

// Defines cadence_register_state_hook_<Type>(), which registers a state hook type so controller files can
// attach it by name; start-up calls it (src/app/Registration.cpp), a test calls those of its own types.
#define CADENCE_STATE_HOOK(Type) \
    extern "C" void cadence_register_state_hook_##Type() { ::engine::detail::StateHookRegistrar<Type> r(#Type); }

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
enum class AnimatorConditionMode { If, IfNot, Equals, NotEquals, Greater, Less };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

struct AnimatorCondition {
    int parameter = -1;  // index into parameters
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    int from = -1;  // -1: any state
    int to = -1;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;                // normalised
    bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimatorEvent {
    float time = 0;  // seconds into the state
    std::string function;
    std::string arg;
};

struct AnimatorHookSetting {
    const StateHookType* type = nullptr;
    std::unique_ptr<StateMachineBehaviour> settings;  // holds the configured values; copied into each fresh hook
};

struct AnimatorState {
    std::string name;
    float length = 1;
    bool loop = false;
    float speed = 1;
    std::vector<AnimatorHookSetting> hooks;
    std::vector<AnimatorEvent> events;  // sorted by time
    std::vector<int> transitions;       // indices into transitions(), file order
};

class AnimatorController : public Asset {
public:
    // File format: see the top of Animator.cpp.
    static std::shared_ptr<AnimatorController> LoadFromFile(const std::string& file, ReadContext& ctx);
    static std::shared_ptr<AnimatorController> FromJson(const Json& j, ReadContext& ctx);
    static std::string AssetFileFor(const std::string& name) { return "Animators/" + name + ".json"; }
    // Loads "Animators/NAME.json" through the resource cache (null when missing or broken; reasons logged).
    static std::shared_ptr<AnimatorController> Load(const std::string& name);

    const std::string& name() const { return name_; }
    const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
    const std::vector<AnimatorState>& states() const { return states_; }
    const std::vector<AnimatorTransition>& transitions() const { return transitions_; }
    const std::vector<int>& anyStateTransitions() const { return anyState_; }
    int defaultState() const { return defaultState_; }
    int FindState(const std::string& name) const;
    int FindParameter(const std::string& name) const;

    // Fresh hook objects for state `s`, built from the settings in the file.
    std::vector<std::unique_ptr<StateMachineBehaviour>> MakeHooks(int s) const;

private:
    friend class ControllerBuilder;  // checks the records read from a file and fills the controller
    std::string name_;
    std::vector<AnimatorParameter> parameters_;
    std::vector<AnimatorState> states_;
    std::vector<AnimatorTransition> transitions_;
    std::vector<int> anyState_;
    int defaultState_ = 0;
};

class Animator : public Component {
public:
    std::shared_ptr<AnimatorController> runtimeAnimatorController;
    float speed = 1;

    static void DeclareFields(FieldList<Animator>& f) {
        f("controller", &Animator::runtimeAnimatorController)("speed", &Animator::speed);
    }

    void SetController(std::shared_ptr<AnimatorController> controller);

    void SetBool(const std::string& name, bool v);
    bool GetBool(const std::string& name) const;
    void SetInteger(const std::string& name, int v);
    int GetInteger(const std::string& name) const;
    void SetFloat(const std::string& name, float v);
    float GetFloat(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
    bool IsInState(const std::string& stateName) const { return currentStateName() == stateName; }
    // Goes to the state at the next animator step (exit hooks of the current one, enter hooks of the new).
    void Play(const std::string& stateName);
    // The state the animator is in, or is about to enter; "" without a controller.
    std::string currentStateName() const;

    // The hook objects of the current controller (all states), for game code and tests.
    template <class T>
    std::vector<T*> GetBehaviours() const {
        std::vector<T*> out;
        if (!rt_) return out;
        for (auto& st : rt_->hooks)
            for (auto& h : st)
                if (auto* p = dynamic_cast<T*>(h.get())) out.push_back(p);
        return out;
    }

    // One animator step (the frame loop runs it for every animator; tests may call it directly).
    void Tick(float dt);
    // Every animator that is active and enabled, in creation order.
    static void StepAll();

    ~Animator() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Runtime {
        std::shared_ptr<AnimatorController> controller;
        std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> hooks;  // per state
    };
    struct ParamValue {
        float f = 0;
        int i = 0;
        bool b = false;
    };

    void EnsureRuntime();
    void BuildRuntime();
    int Param(const std::string& name, AnimatorParameterType want, const char* op) const;
    void Warn(const std::string& key, const std::string& text) const;
    AnimatorStateInfo InfoFor(int state, double seconds) const;
    void RunHooks(int state, int which, const AnimatorStateInfo& info);
    bool ConditionsHold(const AnimatorTransition& t, double prevNorm, double norm, bool includeStart) const;
    void FireEvents(int state, double from, double to, bool includeFrom);
    void Enter(int state);
    void Exit();

    std::shared_ptr<Runtime> rt_;  // held by the running step too, so a swap inside a hook is safe
    std::shared_ptr<AnimatorController> builtFor_;
    std::vector<ParamValue> params_;
    int state_ = -1;         // current state, -1 before the first step
    int pending_ = -1;       // state to enter at the next step
    bool pendingExit_ = false;  // the pending entry leaves the current state first (Play)
    double stateTime_ = 0;   // seconds in the current state (scaled)
    bool enteredThisStep_ = false;
    bool freshClock_ = true;  // the next advance includes events at time 0
    unsigned generation_ = 0;  // changes at every swap / Play, so a step interrupted by one stops
    mutable std::unordered_set<std::string> warned_;
};

// Adds the animators' step to the engine (the animators phase).
void AddAnimatorModule();
}  // namespace engine
