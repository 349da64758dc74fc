// Animator controllers and the animator component.
//
// Controller file (assets/Animators/NAME.json; a component field names it "NAME", e.g. "Obstacles/Jump"):
//   {
//     "parameters": [{"name": "Success", "type": "bool", "default": false},     // bool | int | float | trigger
//                    {"name": "DieType", "type": "int", "default": 0}],
//     "defaultState": "Run",                                                    // else the first state
//     "states": [{"name": "Run", "length": 1.0, "loop": true, "speed": 1,
//                 "hooks":  [{"type": "SwitchRunState", "resetRoot": true}],    // hook type + its settings
//                 "events": [{"time": 0.25, "function": "OnFootStep", "arg": "left"}]}],
//     "transitions": [{"from": "Run", "to": "Jump", "hasExitTime": false, "exitTime": 1,
//                      "conditions": [{"param": "Success", "mode": "if"},
//                                     {"param": "DieType", "mode": "equals", "value": 1}]}],
//     "anyState": [{"to": "Die", "conditions": [{"param": "Die", "mode": "if"}], "canTransitionToSelf": false}]
//   }
// Condition modes: bool "if" / "ifNot"; trigger "if"; int "equals" / "notEquals" / "greater" / "less";
// float "greater" / "less". "value" is needed by the four comparisons. Event times are seconds into the
// state (0..length); events call the published method of that name on every component of the animator's
// object, with "arg" as the text argument. Lengths must be above 0.
// The file is read in two passes, as every content file is: the members into declared records (a member
// of the wrong type or an unknown name of a type or mode is a problem there), then the check of what the
// members mean together (ControllerBuilder). Every problem names the file and the member path. A broken
// parameter, hook, event or transition is left out and the rest of the controller is kept; a controller
// without a usable state does not load.
#include "platform/Animator.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace engine {

// ---- hook registry ---------------------------------------------------------------------------------------

namespace {
// Created on first use and deliberately not destroyed, so hook types can be registered or looked
// up during static initialisation and at exit, whatever order files are initialised in.
std::map<std::string, StateHookType>& HookTypes() {
    static auto* m = new std::map<std::string, StateHookType>();
    return *m;
}
}  // namespace

// The pointer returned stays valid when more types are added, because std::map does not move its
// entries. AnimatorHookSetting relies on this: it keeps the pointer for as long as the setting
// lives.
const StateHookType* StateHookRegistry::Find(const std::string& name) {
    auto& m = HookTypes();
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

// Registering a second type under a name already present overwrites the first in place, so
// pointers handed out earlier then see the new type.
void StateHookRegistry::Add(StateHookType type) {
    std::string n = type.name;
    HookTypes()[n] = std::move(type);
}

// The names come out in alphabetical order, the order of the map, and not in order of
// registration.
std::vector<std::string> StateHookRegistry::Names() {
    std::vector<std::string> out;
    for (auto& [k, v] : HookTypes()) out.push_back(k);
    return out;
}

// ---- controller loading ----------------------------------------------------------------------------------

template <>
struct EnumNames<AnimatorParameterType> {
    // These are the spellings the file format accepts for a parameter's "type". Changing one
    // changes which controller files load.
    static constexpr std::pair<const char*, AnimatorParameterType> values[] = {
        {"bool", AnimatorParameterType::Bool},
        {"int", AnimatorParameterType::Int},
        {"float", AnimatorParameterType::Float},
        {"trigger", AnimatorParameterType::Trigger}};
};

// The mode spellings of the file format. Whether a mode suits a parameter is not decided here but
// by ModeFits, once the parameter's type is known.
template <>
struct EnumNames<AnimatorConditionMode> {
    static constexpr std::pair<const char*, AnimatorConditionMode> values[] = {
        {"if", AnimatorConditionMode::If},           {"ifNot", AnimatorConditionMode::IfNot},
        {"equals", AnimatorConditionMode::Equals},   {"notEquals", AnimatorConditionMode::NotEquals},
        {"greater", AnimatorConditionMode::Greater}, {"less", AnimatorConditionMode::Less}};
};

namespace {

// A copy of a hook's settings in a fresh hook object of its type.
std::unique_ptr<StateMachineBehaviour> CopyHook(const StateHookType& type, const StateMachineBehaviour& from) {
    // Only the declared fields are copied; other members keep what make() gives them. self() turns
    // the base pointer into the one the field functions work on. It takes a non-const pointer,
    // hence the cast, but the source is handed on as const.
    auto h = type.make();
    CloneContext cc;
    void* dst = type.self(h.get());
    const void* src = type.self(const_cast<StateMachineBehaviour*>(&from));
    for (const auto& f : type.fields) f.clone(dst, src, cc);
    return h;
}

}  // namespace

// A hook is {"type": NAME, setting: value, ...}: its type says which settings it has.
template <>
struct FieldTraits<AnimatorHookSetting> {
    static void Read(const Json& j, AnimatorHookSetting& h, ReadContext& ctx) {
        if (!j.is_object()) {
            ctx.Error("expected an object, found " + JsonTypeName(j));
            return;
        }
        {
            // The scope covers the type lookup alone, so its problems are reported under "type".
            // It closes before the settings are read, which puts their problems directly under the
            // hook.
            ReadContext::Scope s(ctx, "type");
            auto it = j.find("type");
            if (it == j.end()) {
                ctx.Error("missing: a hook names its type");
                return;
            }
            if (!it->is_string()) {
                ctx.Error("expected a hook type name, found " + JsonTypeName(*it));
                return;
            }
            h.type = StateHookRegistry::Find(it->get<std::string>());
            if (!h.type) {
                ctx.Error("unknown state hook type \"" + it->get<std::string>() + "\"");
                return;
            }
        }
        // The settings object has to exist before its fields can be read into it. On the early
        // returns above it is not created, so a hook of unknown type ends up without settings.
        h.settings = h.type->make();
        ReadFieldList(h.type->fields, h.type->self(h.settings.get()), j, ctx);
    }
    static Json Write(const AnimatorHookSetting& h) {
        // A hook whose type was not resolved has no settings to write and becomes a JSON null.
        if (!h.type || !h.settings) return nullptr;
        Json j = Json::object();
        j["type"] = h.type->name;
        for (const auto& f : h.type->fields) j[f.name] = f.write(h.type->self(h.settings.get()));
        return j;
    }
    // The type pointer is shared, since it refers to the registry, but the settings are copied
    // into a new object: two settings must not own the same hook.
    static void Clone(AnimatorHookSetting& d, const AnimatorHookSetting& s, CloneContext&) {
        d.type = s.type;
        d.settings = s.type && s.settings ? CopyHook(*s.type, *s.settings) : nullptr;
    }
};

namespace {

// The file as written, member by member (the format is at the top of this file). Reading checks each
// member's type; what the members mean together is checked afterwards, by ControllerBuilder.
struct ParameterRecord {
    std::string name;
    // Optional, so that a missing type can be told from a given one; Parameter reports the missing
    // case with the list of choices.
    std::optional<Named<AnimatorParameterType>> type;
    // Kept as raw JSON because its expected type depends on another member of the same record.
    // Parameter converts it once the type is known.
    std::optional<Json> defaultValue;  // of the parameter's type
    static void DeclareFields(FieldList<ParameterRecord>& f) {
        f("name", &ParameterRecord::name)("type", &ParameterRecord::type)("default", &ParameterRecord::defaultValue);
    }
};

struct EventRecord {
    float time = 0;
    std::string function;
    std::optional<Json> arg;  // a text, a number or a truth value, passed on as text
    static void DeclareFields(FieldList<EventRecord>& f) {
        f("time", &EventRecord::time)("function", &EventRecord::function)("arg", &EventRecord::arg);
    }
};

// Members absent from the file keep these values, so a state given by name alone lasts one second,
// plays once and runs at normal speed. Checked wraps each hook and event separately, which lets
// State drop a broken one and keep its neighbours.
struct StateRecord {
    std::string name;
    float length = 1;
    bool loop = false;
    float speed = 1;
    std::vector<Checked<AnimatorHookSetting>> hooks;
    std::vector<Checked<EventRecord>> events;
    static void DeclareFields(FieldList<StateRecord>& f) {
        f("name", &StateRecord::name)("length", &StateRecord::length)("loop", &StateRecord::loop)("speed", &StateRecord::speed)(
            "hooks", &StateRecord::hooks)("events", &StateRecord::events);
    }
};

struct ConditionRecord {
    std::string param;
    std::optional<Named<AnimatorConditionMode>> mode;
    // Raw JSON for the same reason as a parameter's default: Condition must first find the
    // parameter to know whether a fraction is allowed.
    std::optional<Json> value;  // the comparisons' threshold, of the parameter's type
    static void DeclareFields(FieldList<ConditionRecord>& f) {
        f("param", &ConditionRecord::param)("mode", &ConditionRecord::mode)("value", &ConditionRecord::value);
    }
};

struct TransitionRecord {
    std::string to;
    bool hasExitTime = false;
    float exitTime = 1;
    std::vector<ConditionRecord> conditions;
    // A template, so that the derived records can pass their own field list and have the shared
    // members declared into it. They then add their own member to the same list.
    template <class T>
    static void DeclareFields(FieldList<T>& f) {
        f("to", &TransitionRecord::to)("hasExitTime", &TransitionRecord::hasExitTime)("exitTime", &TransitionRecord::exitTime)(
            "conditions", &TransitionRecord::conditions);
    }
};

struct StateTransitionRecord : TransitionRecord {
    std::string from;
    static void DeclareFields(FieldList<StateTransitionRecord>& f) {
        TransitionRecord::DeclareFields(f);
        f("from", &StateTransitionRecord::from);
    }
};

struct AnyStateTransitionRecord : TransitionRecord {
    bool canTransitionToSelf = false;
    static void DeclareFields(FieldList<AnyStateTransitionRecord>& f) {
        TransitionRecord::DeclareFields(f);
        f("canTransitionToSelf", &AnyStateTransitionRecord::canTransitionToSelf);
    }
};

struct ControllerRecord {
    std::vector<Checked<ParameterRecord>> parameters;
    std::optional<std::string> defaultState;
    Checked<std::vector<Checked<StateRecord>>> states;  // not ok and empty: it was not a list
    std::vector<Checked<StateTransitionRecord>> transitions;
    std::vector<Checked<AnyStateTransitionRecord>> anyState;
    static void DeclareFields(FieldList<ControllerRecord>& f) {
        f("parameters", &ControllerRecord::parameters)("defaultState", &ControllerRecord::defaultState)(
            "states", &ControllerRecord::states)("transitions", &ControllerRecord::transitions)("anyState", &ControllerRecord::anyState);
    }
};

// A trigger can only be tested for being set, and exact comparison is offered for int alone:
// "greater" fits a float parameter, "equals" does not.
bool ModeFits(AnimatorConditionMode m, AnimatorParameterType t) {
    using M = AnimatorConditionMode;
    using P = AnimatorParameterType;
    switch (m) {
        case M::If: return t == P::Bool || t == P::Trigger;
        case M::IfNot: return t == P::Bool;
        case M::Equals:
        case M::NotEquals: return t == P::Int;
        case M::Greater:
        case M::Less: return t == P::Int || t == P::Float;
    }
    return false;
}

bool ModeNeedsValue(AnimatorConditionMode m) { return m != AnimatorConditionMode::If && m != AnimatorConditionMode::IfNot; }

// Builds one step of a member path, so the third entry of a list appears as "[2]".
std::string Index(size_t i) { return "[" + std::to_string(i) + "]"; }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// The check after reading, building the controller from what passes it: names are given and unique,
// every state a transition or the default names exists, every parameter a condition names exists and the
// mode fits its type, comparisons have their value, lengths are above 0 and events lie inside their state.
// A broken parameter, hook, event or transition is left out with its reason and the rest is kept (an entry
// that could not be read at all was reported by the reading and is left out silently).
class ControllerBuilder {
public:
    // Holds both by reference, so the controller and the context must outlive the builder.
    ControllerBuilder(AnimatorController& c, ReadContext& ctx) : c_(c), ctx_(ctx) {}

    // The order matters: conditions look up parameters, and the default state and the transitions
    // look up states, so both lists must be filled before the links are made. The result is false
    // only when no usable state exists; other problems are reported and the build goes on.
    bool Build(ControllerRecord& rec) {
        Each(rec.parameters, "parameters", [&](ParameterRecord& r) { Parameter(r); });
        {
            ReadContext::Scope s(ctx_, "states");
            auto& states = rec.states.value;
            if (states.empty()) {
                // An empty list that was read soundly is reported here. One that was not even a
                // list has already been reported by the reading, so it fails without a second
                // message.
                if (rec.states.ok) ctx_.Error("a controller needs at least one state");
                return false;
            }
            for (size_t i = 0; i < states.size(); ++i) {
                ReadContext::Scope si(ctx_, Index(i));
                // A state whose other members were wrong keeps their defaults; without its name it is nothing.
                if (!states[i].ok && states[i].value.name.empty()) continue;
                State(states[i].value);
            }
            if (c_.states_.empty()) {
                ctx_.Error("no usable state");
                return false;
            }
        }
        if (rec.defaultState) {
            ReadContext::Scope s(ctx_, "defaultState");
            const int d = c_.FindState(*rec.defaultState);
            // An unknown default is reported and leaves defaultState_ unchanged, so the controller
            // still loads.
            if (d < 0) ctx_.Error("unknown state " + Quoted(*rec.defaultState));
            else c_.defaultState_ = d;
        }
        Each(rec.transitions, "transitions", [&](StateTransitionRecord& r) {
            AnimatorTransition t;
            // Both ends and the conditions must pass before Add runs, so a rejected transition
            // takes up no index in the shared list.
            if (!StateName(r.from, "from", t.from) || !Transition(r, t)) return;
            // The state keeps an index into the shared transition list, not the transition itself.
            // Indices are kept in file order, and the animator takes the first transition that
            // holds, so the order in the file is the priority.
            c_.states_[static_cast<size_t>(t.from)].transitions.push_back(Add(std::move(t)));
        });
        Each(rec.anyState, "anyState", [&](AnyStateTransitionRecord& r) {
            AnimatorTransition t;
            t.canTransitionToSelf = r.canTransitionToSelf;
            if (Transition(r, t)) c_.anyState_.push_back(Add(std::move(t)));
        });
        return true;
    }

private:
    // Every entry of a list that was read soundly, in its own place in the member path.
    template <class T, class F>
    void Each(std::vector<Checked<T>>& list, const char* member, F&& f) {
        ReadContext::Scope s(ctx_, member);
        for (size_t i = 0; i < list.size(); ++i) {
            // Skipped entries still count towards the index. If entry 1 could not be read, a
            // problem in the next one is still reported at [2], where the author finds it in the
            // file.
            if (!list[i].ok) continue;
            ReadContext::Scope si(ctx_, Index(i));
            f(list[i].value);
        }
    }

    bool Given(const std::string& name, const char* member) {
        if (!name.empty()) return true;
        ReadContext::Scope s(ctx_, member);
        ctx_.Error("missing or empty: a name is needed");
        return false;
    }

    bool StateName(const std::string& name, const char* member, int& out) {
        if (!Given(name, member)) return false;
        // On an unknown name out is left at -1, so callers must go by the return value before
        // using it as an index.
        out = c_.FindState(name);
        if (out >= 0) return true;
        ReadContext::Scope s(ctx_, member);
        ctx_.Error("unknown state " + Quoted(name));
        return false;
    }

    // Reads a member kept as written as the type the rest of the record says it has.
    template <class T>
    bool ReadAs(const Json& j, T& out, const char* member) {
        ReadContext::Scope s(ctx_, member);
        // The reader reports problems through the context and not by a result, so success is
        // judged by whether the number of errors has grown.
        const size_t before = ctx_.errors().size();
        FieldTraits<T>::Read(j, out, ctx_);
        return ctx_.errors().size() == before;
    }

    void Parameter(const ParameterRecord& r) {
        if (!Given(r.name, "name")) return;
        // The first declaration wins; the second is reported and dropped. Duplicates would be
        // unreachable anyway, as the lookup by name stops at the first match.
        if (c_.FindParameter(r.name) >= 0) return ctx_.Error("parameter " + Quoted(r.name) + " is declared twice");
        if (!r.type) {
            ReadContext::Scope s(ctx_, "type");
            return ctx_.Error("missing: one of " + FieldTraits<Named<AnimatorParameterType>>::Choices());
        }
        AnimatorParameter p;
        p.name = r.name;
        p.type = r.type->value;
        if (r.defaultValue) {
            bool ok = true;
            switch (p.type) {
                case AnimatorParameterType::Bool:
                // A trigger shares the bool storage, so its default may be given as a truth value
                // and it can start out set.
                case AnimatorParameterType::Trigger: ok = ReadAs(*r.defaultValue, p.defaultBool, "default"); break;
                case AnimatorParameterType::Int: ok = ReadAs(*r.defaultValue, p.defaultInt, "default"); break;
                case AnimatorParameterType::Float: ok = ReadAs(*r.defaultValue, p.defaultFloat, "default"); break;
            }
            // A default of the wrong type drops the whole parameter. Conditions that name it are
            // then reported as naming an unknown parameter, and their transitions are left out
            // too.
            if (!ok) return;
        }
        c_.parameters_.push_back(std::move(p));
    }

    void State(StateRecord& r) {
        if (!Given(r.name, "name")) return;
        if (c_.FindState(r.name) >= 0) return ctx_.Error("state " + Quoted(r.name) + " is declared twice");
        AnimatorState st;
        st.name = r.name;
        st.length = r.length;
        st.loop = r.loop;
        st.speed = r.speed;
        // Written as a negated comparison so that NaN is caught as well. Normalised times divide
        // by the length, so zero must not get through. The state is kept with a length of 1
        // because transitions may refer to it.
        if (!(st.length > 0) || !std::isfinite(st.length)) {
            ReadContext::Scope s(ctx_, "length");
            ctx_.Error("must be above 0 seconds");
            st.length = 1;
        }
        // Zero and negative speeds are accepted; a negative one moves the state's clock backwards,
        // during which no events fire.
        if (!std::isfinite(st.speed)) {
            ReadContext::Scope s(ctx_, "speed");
            ctx_.Error("must be a finite number");
            st.speed = 1;
        }
        // The hook settings are moved out of the record, which is why it is taken by non-const
        // reference and can be built from just once.
        for (auto& h : r.hooks)
            if (h.ok) st.hooks.push_back(std::move(h.value));
        // Events are checked against st.length, the corrected value. A state whose length was
        // replaced by 1 therefore loses an event at 1.5 s.
        Each(r.events, "events", [&](const EventRecord& e) {
            AnimatorEvent ev;
            if (Event(e, st.length, ev)) st.events.push_back(std::move(ev));
        });
        // FireEvents walks the list from front to back, so it must be in time order. The stable
        // sort keeps events of equal time in the order of the file.
        std::stable_sort(st.events.begin(), st.events.end(),
                         [](const AnimatorEvent& a, const AnimatorEvent& b) { return a.time < b.time; });
        c_.states_.push_back(std::move(st));
    }

    bool Event(const EventRecord& r, float length, AnimatorEvent& ev) {
        if (!Given(r.function, "function")) return false;
        ev.time = r.time;
        ev.function = r.function;
        if (r.arg) {
            // A text is passed without quotes, while other values use their JSON spelling: 3
            // arrives as "3" and true as "true".
            if (r.arg->is_string()) ev.arg = r.arg->get<std::string>();
            else if (r.arg->is_number() || r.arg->is_boolean()) ev.arg = r.arg->dump();
            else {
                ReadContext::Scope s(ctx_, "arg");
                ctx_.Error("expected a text, number or truth value, found " + JsonTypeName(*r.arg));
                return false;
            }
        }
        // Both ends are allowed: in a state of 1 s, an event at 0 or at 1 is kept and one at 1.2
        // is refused.
        if (ev.time < 0 || ev.time > length) {
            ReadContext::Scope s(ctx_, "time");
            ctx_.Error("event time " + std::to_string(ev.time) + " is outside the state (0.." + std::to_string(length) + " s)");
            return false;
        }
        return true;
    }

    bool Transition(const TransitionRecord& r, AnimatorTransition& t) {
        if (!StateName(r.to, "to", t.to)) return false;
        t.hasExitTime = r.hasExitTime;
        t.exitTime = r.exitTime;
        ReadContext::Scope s(ctx_, "conditions");
        // A failed condition does not stop the loop, so the remaining ones are checked and
        // reported in the same run. The transition is dropped as a whole, because without one of
        // its conditions it would fire too readily.
        bool ok = true;
        for (size_t i = 0; i < r.conditions.size(); ++i) {
            ReadContext::Scope si(ctx_, Index(i));
            AnimatorCondition cond;
            if (Condition(r.conditions[i], cond)) t.conditions.push_back(cond);
            else ok = false;
        }
        return ok;
    }

    bool Condition(const ConditionRecord& r, AnimatorCondition& cond) {
        if (!Given(r.param, "param")) return false;
        if (!r.mode) {
            ReadContext::Scope s(ctx_, "mode");
            ctx_.Error("missing: one of " + FieldTraits<Named<AnimatorConditionMode>>::Choices());
            return false;
        }
        cond.mode = r.mode->value;
        cond.parameter = c_.FindParameter(r.param);
        if (cond.parameter < 0) {
            ReadContext::Scope s(ctx_, "param");
            ctx_.Error("unknown parameter " + Quoted(r.param));
            return false;
        }
        // The type has to be known before the mode and the value can be judged, which is why the
        // parameter lookup comes first.
        const auto type = c_.parameters_[static_cast<size_t>(cond.parameter)].type;
        const std::string mode = NameOf(cond.mode);
        if (!ModeFits(cond.mode, type)) {
            ReadContext::Scope s(ctx_, "mode");
            ctx_.Error("mode " + Quoted(mode) + " does not apply to the " + NameOf(type) + " parameter " + Quoted(r.param));
            return false;
        }
        if (!ModeNeedsValue(cond.mode)) return true;
        if (!r.value) {
            ctx_.Error("mode " + Quoted(mode) + " needs a \"value\"");
            return false;
        }
        ReadContext::Scope s(ctx_, "value");
        if (!r.value->is_number()) {
            ctx_.Error("expected a number, found " + JsonTypeName(*r.value));
            return false;
        }
        // The JSON spelling counts, not the value: 2 is accepted for an int parameter, while 2.0
        // is a floating-point number to the parser and is refused.
        if (type == AnimatorParameterType::Int && !r.value->is_number_integer()) {
            ctx_.Error("expected a whole number for the int parameter " + Quoted(r.param));
            return false;
        }
        cond.threshold = r.value->get<float>();
        return true;
    }

    // Returns the position of the new entry, so the third transition added gets 2. The builder
    // only appends, so indices given out earlier remain correct.
    int Add(AnimatorTransition t) {
        c_.transitions_.push_back(std::move(t));
        return static_cast<int>(c_.transitions_.size()) - 1;
    }

    AnimatorController& c_;
    ReadContext& ctx_;
};

// Returns -1 when no state has the name. The builder uses that answer in both directions: to
// reject duplicates, and to find links that lead nowhere.
int AnimatorController::FindState(const std::string& n) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == n) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(const std::string& n) const {
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == n) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<AnimatorController> AnimatorController::LoadFromFile(const std::string& file, ReadContext& ctx) {
    const Json j = ReadJsonFile(file, ctx);
    // A discarded value means there is no usable JSON in the file, so there is nothing to build
    // from.
    if (j.is_discarded()) return nullptr;
    auto c = FromJson(j, ctx);
    if (c) {
        // The name is the last path part without its extension:
        // "assets/Animators/Obstacles/Jump.json" becomes "Jump". The length test keeps a file
        // called just ".json" from ending up with an empty name.
        std::string n = file;
        auto slash = n.find_last_of('/');
        if (slash != std::string::npos) n = n.substr(slash + 1);
        if (n.size() > 5 && n.ends_with(".json")) n.resize(n.size() - 5);
        c->name_ = n;
    }
    return c;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& j, ReadContext& ctx) {
    ControllerRecord rec;
    ReadFields(j, rec, ctx);
    if (!j.is_object()) return nullptr;
    auto c = std::make_shared<AnimatorController>();
    ControllerBuilder builder(*c, ctx);
    // A controller can be returned although problems were recorded, because broken parts are left
    // out. Callers who want a flawless file must look at the errors in the context too.
    return builder.Build(rec) ? c : nullptr;
}

std::shared_ptr<AnimatorController> AnimatorController::Load(const std::string& name) {
    return Resources::LoadAsset<AnimatorController>(AssetFileFor(name));
}

// Makes new hook objects on each call, so animators that share a controller do not share the state
// their hooks keep while running. An index outside the list gives an empty result.
std::vector<std::unique_ptr<StateMachineBehaviour>> AnimatorController::MakeHooks(int s) const {
    std::vector<std::unique_ptr<StateMachineBehaviour>> out;
    if (s < 0 || static_cast<size_t>(s) >= states_.size()) return out;
    for (const auto& set : states_[static_cast<size_t>(s)].hooks) {
        auto h = CopyHook(*set.type, *set.settings);
        // The type name is stored on the copy so that RunHooks can say which hook threw.
        h->typeName_ = set.type->name;
        out.push_back(std::move(h));
    }
    return out;
}

// ---- the animator ------------------------------------------------------------------------------------------

namespace {
// Holds the enabled animators as plain pointers in order of instance number. Entries are taken out
// on disable and again on destruction, so the list does not outlive its objects. The list itself
// is not destroyed, so late destructors can still reach it.
std::vector<Animator*>& Animators() {
    static auto* v = new std::vector<Animator*>();
    return *v;
}
// RunHooks uses these values as indices into its table of method names, so their order must match
// that table.
enum HookMoment { kEnter, kUpdate, kExit };
}  // namespace

Animator::~Animator() { std::erase(Animators(), this); }

void Animator::Awake() { EnsureRuntime(); }

void Animator::OnEnable() {
    auto& v = Animators();
    // Enabling twice must not enter the animator twice, or it would be stepped twice in a frame.
    // With 3 and 7 in the list, instance 5 is then inserted between them.
    if (std::find(v.begin(), v.end(), this) != v.end()) return;
    // Creation order: instance numbers grow with creation.
    auto pos = std::upper_bound(v.begin(), v.end(), this,
                                [](const Animator* a, const Animator* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    v.insert(pos, this);
}

void Animator::OnDisable() { std::erase(Animators(), this); }

void Animator::StepAll() {
    // The list may change under a hook (objects switched on or off); step a copy, kept between frames so a
    // frame does no heap work.
    static auto* buffer = new std::vector<Ref<Animator>>();
    std::vector<Ref<Animator>> refs;
    // Taking the storage out leaves the shared buffer empty, so a nested call would work on its
    // own list and not disturb this one. Animators enabled during the loop are not in the copy and
    // wait for the next step.
    refs.swap(*buffer);
    refs.assign(Animators().begin(), Animators().end());
    float dt = Time::deltaTime;
    for (auto& r : refs) {
        Animator* a = r.get();
        // Checked at each turn and not when copying, because an earlier animator's hooks may have
        // destroyed this one, switched it off or marked its object for destruction.
        if (!a || !a->isActiveAndEnabled() || a->gameObject()->destroyPending()) continue;
        a->Tick(dt);
    }
    refs.clear();
    // Clearing keeps the capacity, so handing the storage back spares the next frame an
    // allocation. The comparison keeps the larger of the two when a nested call has already
    // returned its own.
    if (buffer->capacity() < refs.capacity()) refs.swap(*buffer);
}

void Animator::Warn(const std::string& key, const std::string& text) const {
    // Each key is logged once per animator, so a wrong parameter name used in every frame does not
    // flood the log.
    if (!warned_.insert(key).second) return;
    Debug::LogWarning("Animator on " + (gameObject() ? gameObject()->name : std::string("?")) + ": " + text);
}

// The controller can be assigned straight to its field without SetController. Comparing it with
// the one last built for notices that, which is why the entry points call this first.
void Animator::EnsureRuntime() {
    if (runtimeAnimatorController != builtFor_ || (runtimeAnimatorController && !rt_)) BuildRuntime();
}

void Animator::BuildRuntime() {
    builtFor_ = runtimeAnimatorController;
    // Code further up the stack compares this number after running a hook or an event. The change
    // tells it that the state it was working on is gone and that it must return.
    ++generation_;
    state_ = -1;
    pending_ = -1;
    pendingExit_ = false;
    stateTime_ = 0;
    // Marks that the clock's starting point has not yet been covered by a step, so that an event
    // at time 0 can still fire.
    freshClock_ = true;
    params_.clear();
    if (!runtimeAnimatorController) {
        rt_.reset();
        return;
    }
    auto rt = std::make_shared<Runtime>();
    rt->controller = runtimeAnimatorController;
    const auto& states = runtimeAnimatorController->states();
    // The hook lists run parallel to the controller's states, and params_ below runs parallel to
    // its parameters. Indices stored in the controller therefore work on both without translation.
    for (size_t s = 0; s < states.size(); ++s) rt->hooks.push_back(runtimeAnimatorController->MakeHooks(static_cast<int>(s)));
    for (const auto& p : runtimeAnimatorController->parameters()) {
        ParamValue v;
        v.f = p.defaultFloat;
        v.i = p.defaultInt;
        v.b = p.defaultBool;
        params_.push_back(v);
    }
    rt_ = std::move(rt);
    // The default state is only noted here; the next Tick enters it. pendingExit_ is false by now,
    // so the state of the old controller gets no exit hooks.
    pending_ = runtimeAnimatorController->defaultState();
}

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    runtimeAnimatorController = std::move(controller);
    BuildRuntime();  // always: a swap to the same controller also starts over with fresh hooks
}

// Returns the index into params_, or -1 after a warning when the controller is missing, the name
// is unknown or the type differs. Setters then do nothing and getters return false or zero. Being
// const, it casts constness away because the first access may have to build the runtime.
int Animator::Param(const std::string& name, AnimatorParameterType want, const char* op) const {
    const_cast<Animator*>(this)->EnsureRuntime();
    if (!rt_) {
        Warn(std::string("nocontroller:") + op + name, std::string(op) + "(\"" + name + "\") without a controller");
        return -1;
    }
    int i = rt_->controller->FindParameter(name);
    if (i < 0) {
        // The key leaves out the operation, so an unknown name is reported once, whether it is
        // read or written.
        Warn(std::string("unknown:") + name, "parameter \"" + name + "\" does not exist in controller \"" +
                                                 rt_->controller->assetPath + "\"");
        return -1;
    }
    auto have = rt_->controller->parameters()[static_cast<size_t>(i)].type;
    if (have != want) {
        Warn(std::string("type:") + op + name, std::string(op) + ": parameter \"" + name + "\" is a " + NameOf(have) +
                                                   " parameter, not " + NameOf(want));
        return -1;
    }
    return i;
}

void Animator::SetBool(const std::string& n, bool v) {
    if (int i = Param(n, AnimatorParameterType::Bool, "SetBool"); i >= 0) params_[static_cast<size_t>(i)].b = v;
}
bool Animator::GetBool(const std::string& n) const {
    int i = Param(n, AnimatorParameterType::Bool, "GetBool");
    return i >= 0 && params_[static_cast<size_t>(i)].b;
}
void Animator::SetInteger(const std::string& n, int v) {
    if (int i = Param(n, AnimatorParameterType::Int, "SetInteger"); i >= 0) params_[static_cast<size_t>(i)].i = v;
}
int Animator::GetInteger(const std::string& n) const {
    int i = Param(n, AnimatorParameterType::Int, "GetInteger");
    return i >= 0 ? params_[static_cast<size_t>(i)].i : 0;
}
void Animator::SetFloat(const std::string& n, float v) {
    if (int i = Param(n, AnimatorParameterType::Float, "SetFloat"); i >= 0) params_[static_cast<size_t>(i)].f = v;
}
float Animator::GetFloat(const std::string& n) const {
    int i = Param(n, AnimatorParameterType::Float, "GetFloat");
    return i >= 0 ? params_[static_cast<size_t>(i)].f : 0.0f;
}
// The flag stays set until a transition that tests it is taken or ResetTrigger clears it, so it
// can be set before the state that waits for it is entered.
void Animator::SetTrigger(const std::string& n) {
    if (int i = Param(n, AnimatorParameterType::Trigger, "SetTrigger"); i >= 0) params_[static_cast<size_t>(i)].b = true;
}
void Animator::ResetTrigger(const std::string& n) {
    if (int i = Param(n, AnimatorParameterType::Trigger, "ResetTrigger"); i >= 0) params_[static_cast<size_t>(i)].b = false;
}

AnimatorStateInfo Animator::InfoFor(int s, double seconds) const {
    AnimatorStateInfo info;
    if (!rt_ || s < 0) return info;
    const auto& st = rt_->controller->states()[static_cast<size_t>(s)];
    info.name = st.name;
    info.length = st.length;
    info.loop = st.loop;
    info.speed = st.speed;
    // The time is not wrapped for loops: a looping state of 2 s that has run for 5 s reports 2.5,
    // meaning two full rounds and a half. The builder guarantees a length above 0.
    info.normalizedTime = static_cast<float>(seconds / st.length);
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
    const_cast<Animator*>(this)->EnsureRuntime();
    // A state asked for but not yet entered is reported as current at time 0, so a caller sees the
    // effect of Play at once and not only after the next Tick.
    if (pending_ >= 0) return InfoFor(pending_, 0);
    return InfoFor(state_, stateTime_);
}

std::string Animator::currentStateName() const {
    const_cast<Animator*>(this)->EnsureRuntime();
    if (!rt_) return "";
    int s = pending_ >= 0 ? pending_ : state_;
    return s >= 0 ? rt_->controller->states()[static_cast<size_t>(s)].name : "";
}

// Only notes the request; the hooks run in the next Tick. A second call before that replaces the
// target. Asking for the current state restarts it, with its exit and enter hooks.
void Animator::Play(const std::string& stateName) {
    EnsureRuntime();
    if (!rt_) {
        Warn("play:" + stateName, "Play(\"" + stateName + "\") without a controller");
        return;
    }
    int s = rt_->controller->FindState(stateName);
    if (s < 0) {
        Warn("play:" + stateName, "state \"" + stateName + "\" does not exist in controller \"" + rt_->controller->assetPath + "\"");
        return;
    }
    // When called from a hook or an event, this makes the running step stop, so no further hooks
    // run for a state that is about to be left.
    ++generation_;
    // Exit hooks are due only if a state has been entered. Before the first entry state_ is -1,
    // and the default state is replaced without ever being seen by its hooks.
    pendingExit_ = pendingExit_ || state_ >= 0;
    pending_ = s;
}

void Animator::RunHooks(int s, int which, const AnimatorStateInfo& info) {
    std::shared_ptr<Runtime> rt = rt_;  // a hook may swap the controller: keep its objects alive until we return
    if (!rt || s < 0 || static_cast<size_t>(s) >= rt->hooks.size()) return;
    unsigned gen = generation_;
    auto& list = rt->hooks[static_cast<size_t>(s)];
    for (size_t i = 0; i < list.size(); ++i) {
        StateMachineBehaviour* h = list[i].get();
        // A throwing hook is logged and the next one still runs, so one faulty hook does not end
        // the frame.
        try {
            if (which == kEnter) h->OnStateEnter(*this, info, 0);
            else if (which == kUpdate) h->OnStateUpdate(*this, info, 0);
            else h->OnStateExit(*this, info, 0);
        } catch (const std::exception& e) {
            static const char* names[] = {"OnStateEnter", "OnStateUpdate", "OnStateExit"};
            Debug::LogException(h->hookTypeName() + "." + names[which] + " on " + gameObject()->name + " (state " + info.name +
                                "): " + e.what());
        }
        // Checked after each hook, since any of them may have called Play or changed the
        // controller. The rest of the list then belongs to a state that is no longer wanted.
        if (gen != generation_) return;
    }
}

void Animator::Enter(int s) {
    // The state and clock are set before the hooks run, so a hook that asks the animator for its
    // current state already gets the new one.
    state_ = s;
    stateTime_ = 0;
    freshClock_ = true;
    enteredThisStep_ = true;
    RunHooks(s, kEnter, InfoFor(s, 0));
}

// Leaves state_ as it is, so exit hooks still see the state being left. The callers enter the next
// one afterwards.
void Animator::Exit() {
    if (state_ < 0) return;
    RunHooks(state_, kExit, InfoFor(state_, stateTime_));
}

// Fires the events in the span from..to, with from itself counted only when includeFrom is set.
// Neighbouring steps share a boundary, so this keeps an event from firing twice: one at 0.25 fires
// in the step 0.2 to 0.25 and not in 0.25 to 0.3.
void Animator::FireEvents(int s, double from, double to, bool includeFrom) {
    std::shared_ptr<Runtime> rt = rt_;
    const auto& st = rt->controller->states()[static_cast<size_t>(s)];
    // A clock running backwards fires nothing.
    if (st.events.empty() || to < from) return;
    unsigned gen = generation_;
    auto fire = [&](const AnimatorEvent& ev) {
        MethodArgs args{ev.arg, gameObject()};
        int received = 0;
        // Weak handles are collected first, because a receiver may destroy components of this
        // object while the loop is still running.
        std::vector<Ref<Component>> comps;
        for (Component* c : gameObject()->GetComponents<Component>()) comps.emplace_back(c);
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c) continue;
            try {
                if (c->InvokeMethod(ev.function, args)) ++received;
            } catch (const std::exception& e) {
                // A receiver that throws still counts as one, so the missing-receiver warning does
                // not appear on top of the exception.
                ++received;
                Debug::LogException("animation event " + ev.function + " on " + gameObject()->name + ": " + e.what());
            }
        }
        if (!received)
            Warn("event:" + st.name + ":" + ev.function,
                 "animation event \"" + ev.function + "\" of state \"" + st.name + "\" has no receiver");
    };
    auto inRange = [&](double t) { return (includeFrom ? t >= from : t > from) && t <= to; };
    if (!st.loop) {
        for (const auto& ev : st.events) {
            if (inRange(ev.time)) fire(ev);
            if (gen != generation_) return;
        }
        return;
    }
    const double L = st.length;
    // Looping events are placed on the unwrapped clock. With a length of 1, a step from 0.9 to 2.1
    // covers rounds 0 to 2; an event at 0.25 falls at 0.25, 1.25 and 2.25, and only 1.25 lies in
    // the step.
    double firstCycle = std::floor(from / L);
    double lastCycle = std::floor(to / L);
    // A state far shorter than the frame still calls each event once per loop, up to a sane bound.
    if (lastCycle - firstCycle > 64) firstCycle = lastCycle - 64;
    for (double k = firstCycle; k <= lastCycle; k += 1) {
        for (const auto& ev : st.events) {
            double t = k * L + ev.time;
            if (inRange(t)) fire(ev);
            if (gen != generation_) return;
        }
    }
}

// Decides whether a transition may be taken now: its exit time, if it has one, must be reached and
// every condition must hold. Without either it holds at once. prevNorm and norm are the state's
// normalised time before and after this step.
bool Animator::ConditionsHold(const AnimatorTransition& t, double prevNorm, double norm, bool includeStart) const {
    if (t.hasExitTime) {
        const auto& st = rt_->controller->states()[static_cast<size_t>(state_)];
        double e = t.exitTime;
        if (st.loop && e < 1) {
            // Looping: the exit point comes round once per loop.
            double b = norm - e;
            if (b < 0) return false;
            // Finds the latest exit point not after norm and asks whether this step passed it.
            // With exit time 0.75 and a step from 1.6 to 1.8, k is 1 and the point 1.75 was
            // crossed. From 0.8 to 1.2 the point is 0.75, already behind, so the answer is no.
            double k = std::floor(b);
            double point = e + k;
            bool crossed = includeStart ? point >= prevNorm : point > prevNorm;
            if (!crossed) return false;
        } else if (norm < e) {
            return false;
        }
    }
    for (const auto& c : t.conditions) {
        const auto& p = rt_->controller->parameters()[static_cast<size_t>(c.parameter)];
        const ParamValue& v = params_[static_cast<size_t>(c.parameter)];
        using M = AnimatorConditionMode;
        bool holds = false;
        switch (c.mode) {
            case M::If: holds = v.b; break;
            case M::IfNot: holds = !v.b; break;
            case M::Equals: holds = v.i == static_cast<int>(c.threshold); break;
            case M::NotEquals: holds = v.i != static_cast<int>(c.threshold); break;
            // The threshold is stored as a float for both types; the parameter's type picks which
            // member of the value is compared.
            case M::Greater: holds = p.type == AnimatorParameterType::Int ? v.i > c.threshold : v.f > c.threshold; break;
            case M::Less: holds = p.type == AnimatorParameterType::Int ? v.i < c.threshold : v.f < c.threshold; break;
        }
        if (!holds) return false;
    }
    return true;
}

void Animator::Tick(float dt) {
    EnsureRuntime();
    if (!rt_) return;
    // Keeps the controller and its hooks alive to the end of the step, as the references below
    // point into them and a hook may replace the runtime.
    std::shared_ptr<Runtime> rt = rt_;
    unsigned gen = generation_;
    enteredThisStep_ = false;
    double prevNorm = 0, norm = 0;
    // Saved before the advance below clears the flag, because both the events and the exit times
    // of this step need the old value.
    bool clockWasFresh = freshClock_;

    if (pending_ >= 0) {
        int target = pending_;
        pending_ = -1;
        if (pendingExit_) {
            // Cleared before the hooks run, so that a Play called from an exit hook can set it
            // again for the next step.
            pendingExit_ = false;
            Exit();
            if (gen != generation_) return;
        }
        // A step that enters a requested state does not advance its clock. Transitions are still
        // tested below at time 0, so a state whose conditions already hold can be left in the same
        // step.
        Enter(target);
        if (gen != generation_) return;
    } else if (state_ >= 0) {
        const auto& st = rt->controller->states()[static_cast<size_t>(state_)];
        double prev = stateTime_;
        // The animator's and the state's speeds multiply: 0.02 s at speed 1 in a state of speed
        // 1.5 advances the clock by 0.03 s.
        stateTime_ += double(dt) * speed * st.speed;
        prevNorm = prev / st.length;
        norm = stateTime_ / st.length;
        freshClock_ = false;
        FireEvents(state_, prev, stateTime_, clockWasFresh);
        if (gen != generation_) return;
    } else {
        return;
    }

    // Transitions: any-state first, then the current state's.
    const AnimatorTransition* taken = nullptr;
    const auto& ctl = *rt->controller;
    bool includeStart = enteredThisStep_ || clockWasFresh;
    for (int ti : ctl.anyStateTransitions()) {
        const auto& t = ctl.transitions()[static_cast<size_t>(ti)];
        // Without this test an any-state transition whose condition stays true would restart its
        // own target in each step.
        if (t.to == state_ && !t.canTransitionToSelf) continue;
        if (ConditionsHold(t, prevNorm, norm, includeStart)) {
            taken = &t;
            break;
        }
    }
    if (!taken)
        for (int ti : ctl.states()[static_cast<size_t>(state_)].transitions) {
            const auto& t = ctl.transitions()[static_cast<size_t>(ti)];
            if (ConditionsHold(t, prevNorm, norm, includeStart)) {
                taken = &t;
                break;
            }
        }
    if (taken) {
        // Only the triggers of the transition taken are used up; others stay set. This happens
        // before the hooks run, so a trigger set again by one of them is kept for a later step.
        for (const auto& c : taken->conditions)
            if (ctl.parameters()[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
                params_[static_cast<size_t>(c.parameter)].b = false;
        int to = taken->to;
        Exit();
        if (gen != generation_) return;
        // At most one transition is taken per step. Those of the state entered here are first
        // looked at in the next one.
        Enter(to);
        if (gen != generation_) return;
    }
    // A state entered in this step has had its enter hooks and gets its first update in the next
    // one.
    if (!enteredThisStep_) RunHooks(state_, kUpdate, InfoFor(state_, stateTime_));
}

// Hooks the stepping of the animators into the engine's Animators phase; nothing is stepped unless
// this module has been added.
void AddAnimatorModule() {
    AddEngineModule("animators", [] { AddEngineSystem(FramePhase::Animators, "animators", [] { Animator::StepAll(); }); },
                    nullptr);
}

CADENCE_COMPONENT(Animator);

}  // namespace engine
