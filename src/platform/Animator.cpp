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
// Every problem names the file and the member. A broken hook, event or transition is left out and the rest
// of the controller is kept; a controller without a usable state does not load.
#include "platform/Animator.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace engine {

// ---- hook registry ---------------------------------------------------------------------------------------

namespace {
std::map<std::string, StateHookType>& HookTypes() {
    static auto* m = new std::map<std::string, StateHookType>();
    return *m;
}
}  // namespace

const StateHookType* StateHookRegistry::Find(const std::string& name) {
    auto& m = HookTypes();
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

void StateHookRegistry::Add(StateHookType type) {
    std::string n = type.name;
    HookTypes()[n] = std::move(type);
}

std::vector<std::string> StateHookRegistry::Names() {
    std::vector<std::string> out;
    for (auto& [k, v] : HookTypes()) out.push_back(k);
    return out;
}

// ---- controller loading ----------------------------------------------------------------------------------

namespace {

bool ReadName(const Json& j, const char* key, std::string& out, ReadContext& ctx, bool required = true) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) ctx.Error(std::string("missing \"") + key + "\"");
        return false;
    }
    ReadContext::Scope s(ctx, key);
    if (!it->is_string() || it->get<std::string>().empty()) {
        ctx.Error("expected a name, found " + (it->is_string() ? std::string("an empty text") : JsonTypeName(*it)));
        return false;
    }
    out = it->get<std::string>();
    return true;
}

template <class T>
bool ReadOpt(const Json& j, const char* key, T& out, ReadContext& ctx) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    ReadContext::Scope s(ctx, key);
    size_t before = ctx.errors().size();
    FieldTraits<T>::Read(*it, out, ctx);
    return ctx.errors().size() == before;
}

const char* TypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float: return "float";
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
}

}  // namespace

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
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ctx.Error("cannot be read");
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Json j = Json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) {
        ctx.Error("not valid JSON");
        return nullptr;
    }
    auto c = FromJson(j, ctx);
    if (c) {
        std::string n = file;
        auto slash = n.find_last_of('/');
        if (slash != std::string::npos) n = n.substr(slash + 1);
        if (n.size() > 5 && n.ends_with(".json")) n.resize(n.size() - 5);
        c->name_ = n;
    }
    return c;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& j, ReadContext& ctx) {
    if (!j.is_object()) {
        ctx.Error("expected an object, found " + JsonTypeName(j));
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>();

    // Parameters.
    if (auto it = j.find("parameters"); it != j.end()) {
        ReadContext::Scope sp(ctx, "parameters");
        if (!it->is_array()) {
            ctx.Error("expected a list, found " + JsonTypeName(*it));
        } else {
            for (size_t i = 0; i < it->size(); ++i) {
                ReadContext::Scope si(ctx, "[" + std::to_string(i) + "]");
                const Json& pj = (*it)[i];
                if (!pj.is_object()) {
                    ctx.Error("expected an object, found " + JsonTypeName(pj));
                    continue;
                }
                AnimatorParameter p;
                if (!ReadName(pj, "name", p.name, ctx)) continue;
                if (c->FindParameter(p.name) >= 0) {
                    ctx.Error("parameter \"" + p.name + "\" is declared twice");
                    continue;
                }
                std::string type;
                if (!ReadName(pj, "type", type, ctx)) continue;
                if (type == "bool") p.type = AnimatorParameterType::Bool;
                else if (type == "int") p.type = AnimatorParameterType::Int;
                else if (type == "float") p.type = AnimatorParameterType::Float;
                else if (type == "trigger") p.type = AnimatorParameterType::Trigger;
                else {
                    ReadContext::Scope st(ctx, "type");
                    ctx.Error("unknown parameter type \"" + type + "\" (bool, int, float or trigger)");
                    continue;
                }
                bool ok = true;
                switch (p.type) {
                    case AnimatorParameterType::Bool:
                    case AnimatorParameterType::Trigger: ok = ReadOpt(pj, "default", p.defaultBool, ctx); break;
                    case AnimatorParameterType::Int: ok = ReadOpt(pj, "default", p.defaultInt, ctx); break;
                    case AnimatorParameterType::Float: ok = ReadOpt(pj, "default", p.defaultFloat, ctx); break;
                }
                if (!ok) continue;
                c->parameters_.push_back(std::move(p));
            }
        }
    }

    // States.
    auto sit = j.find("states");
    if (sit == j.end() || !sit->is_array() || sit->empty()) {
        ReadContext::Scope ss(ctx, "states");
        ctx.Error(sit == j.end() ? "missing: a controller needs at least one state"
                                 : (sit->is_array() ? "empty: a controller needs at least one state"
                                                    : "expected a list, found " + JsonTypeName(*sit)));
        return nullptr;
    }
    {
        ReadContext::Scope ss(ctx, "states");
        for (size_t i = 0; i < sit->size(); ++i) {
            ReadContext::Scope si(ctx, "[" + std::to_string(i) + "]");
            const Json& sj = (*sit)[i];
            if (!sj.is_object()) {
                ctx.Error("expected an object, found " + JsonTypeName(sj));
                continue;
            }
            AnimatorState st;
            if (!ReadName(sj, "name", st.name, ctx)) continue;
            if (c->FindState(st.name) >= 0) {
                ctx.Error("state \"" + st.name + "\" is declared twice");
                continue;
            }
            ReadOpt(sj, "length", st.length, ctx);
            ReadOpt(sj, "loop", st.loop, ctx);
            ReadOpt(sj, "speed", st.speed, ctx);
            if (!(st.length > 0) || !std::isfinite(st.length)) {
                ReadContext::Scope sl(ctx, "length");
                ctx.Error("must be above 0 seconds");
                st.length = 1;
            }
            if (!std::isfinite(st.speed)) {
                ReadContext::Scope sl(ctx, "speed");
                ctx.Error("must be a finite number");
                st.speed = 1;
            }
            if (auto hit = sj.find("hooks"); hit != sj.end()) {
                ReadContext::Scope sh(ctx, "hooks");
                if (!hit->is_array()) {
                    ctx.Error("expected a list, found " + JsonTypeName(*hit));
                } else {
                    for (size_t k = 0; k < hit->size(); ++k) {
                        ReadContext::Scope sk(ctx, "[" + std::to_string(k) + "]");
                        const Json& hj = (*hit)[k];
                        if (!hj.is_object()) {
                            ctx.Error("expected an object, found " + JsonTypeName(hj));
                            continue;
                        }
                        std::string type;
                        if (!ReadName(hj, "type", type, ctx)) continue;
                        const StateHookType* ht = StateHookRegistry::Find(type);
                        if (!ht) {
                            ReadContext::Scope stt(ctx, "type");
                            ctx.Error("unknown state hook type \"" + type + "\"");
                            continue;
                        }
                        AnimatorHookSetting set;
                        set.type = ht;
                        set.settings = ht->make();
                        set.settings->typeName_ = ht->name;
                        size_t before = ctx.errors().size();
                        void* self = ht->self(set.settings.get());
                        for (const auto& f : ht->fields) {
                            auto fit = hj.find(f.name);
                            if (fit == hj.end()) continue;
                            ReadContext::Scope sf(ctx, f.name);
                            f.read(self, *fit, ctx);
                        }
                        if (ctx.errors().size() != before) continue;
                        st.hooks.push_back(std::move(set));
                    }
                }
            }
            if (auto eit = sj.find("events"); eit != sj.end()) {
                ReadContext::Scope se(ctx, "events");
                if (!eit->is_array()) {
                    ctx.Error("expected a list, found " + JsonTypeName(*eit));
                } else {
                    for (size_t k = 0; k < eit->size(); ++k) {
                        ReadContext::Scope sk(ctx, "[" + std::to_string(k) + "]");
                        const Json& ej = (*eit)[k];
                        if (!ej.is_object()) {
                            ctx.Error("expected an object, found " + JsonTypeName(ej));
                            continue;
                        }
                        AnimatorEvent ev;
                        if (!ReadName(ej, "function", ev.function, ctx)) continue;
                        if (!ReadOpt(ej, "time", ev.time, ctx)) continue;
                        if (auto ait = ej.find("arg"); ait != ej.end()) {
                            if (ait->is_string()) ev.arg = ait->get<std::string>();
                            else if (ait->is_number() || ait->is_boolean()) ev.arg = ait->dump();
                            else {
                                ReadContext::Scope sa(ctx, "arg");
                                ctx.Error("expected a text, number or truth value, found " + JsonTypeName(*ait));
                                continue;
                            }
                        }
                        if (ev.time < 0 || ev.time > st.length) {
                            ReadContext::Scope stt(ctx, "time");
                            ctx.Error("event time " + std::to_string(ev.time) + " is outside the state (0.." +
                                      std::to_string(st.length) + " s)");
                            continue;
                        }
                        st.events.push_back(std::move(ev));
                    }
                    std::stable_sort(st.events.begin(), st.events.end(),
                                     [](const AnimatorEvent& a, const AnimatorEvent& b) { return a.time < b.time; });
                }
            }
            c->states_.push_back(std::move(st));
        }
    }
    if (c->states_.empty()) {
        ctx.Error("states: no usable state");
        return nullptr;
    }

    std::string def;
    if (ReadName(j, "defaultState", def, ctx, false)) {
        int d = c->FindState(def);
        if (d < 0) {
            ReadContext::Scope sd(ctx, "defaultState");
            ctx.Error("unknown state \"" + def + "\"");
        } else {
            c->defaultState_ = d;
        }
    }

    // Transitions.
    auto readTransitions = [&](const char* key, bool any) {
        auto it = j.find(key);
        if (it == j.end()) return;
        ReadContext::Scope st(ctx, key);
        if (!it->is_array()) {
            ctx.Error("expected a list, found " + JsonTypeName(*it));
            return;
        }
        for (size_t i = 0; i < it->size(); ++i) {
            ReadContext::Scope si(ctx, "[" + std::to_string(i) + "]");
            const Json& tj = (*it)[i];
            if (!tj.is_object()) {
                ctx.Error("expected an object, found " + JsonTypeName(tj));
                continue;
            }
            AnimatorTransition t;
            std::string from, to;
            if (!any) {
                if (!ReadName(tj, "from", from, ctx)) continue;
                t.from = c->FindState(from);
                if (t.from < 0) {
                    ReadContext::Scope sf(ctx, "from");
                    ctx.Error("unknown state \"" + from + "\"");
                    continue;
                }
            }
            if (!ReadName(tj, "to", to, ctx)) continue;
            t.to = c->FindState(to);
            if (t.to < 0) {
                ReadContext::Scope sf(ctx, "to");
                ctx.Error("unknown state \"" + to + "\"");
                continue;
            }
            bool ok = ReadOpt(tj, "hasExitTime", t.hasExitTime, ctx) && ReadOpt(tj, "exitTime", t.exitTime, ctx);
            if (any) ok = ok && ReadOpt(tj, "canTransitionToSelf", t.canTransitionToSelf, ctx);
            if (!ok) continue;
            if (auto cit = tj.find("conditions"); cit != tj.end()) {
                ReadContext::Scope sc(ctx, "conditions");
                if (!cit->is_array()) {
                    ctx.Error("expected a list, found " + JsonTypeName(*cit));
                    continue;
                }
                for (size_t k = 0; k < cit->size() && ok; ++k) {
                    ReadContext::Scope sk(ctx, "[" + std::to_string(k) + "]");
                    const Json& cj = (*cit)[k];
                    if (!cj.is_object()) {
                        ctx.Error("expected an object, found " + JsonTypeName(cj));
                        ok = false;
                        break;
                    }
                    AnimatorCondition cond;
                    std::string param, mode;
                    if (!ReadName(cj, "param", param, ctx) || !ReadName(cj, "mode", mode, ctx)) {
                        ok = false;
                        break;
                    }
                    cond.parameter = c->FindParameter(param);
                    if (cond.parameter < 0) {
                        ReadContext::Scope sp(ctx, "param");
                        ctx.Error("unknown parameter \"" + param + "\"");
                        ok = false;
                        break;
                    }
                    auto ptype = c->parameters_[static_cast<size_t>(cond.parameter)].type;
                    using M = AnimatorConditionMode;
                    using P = AnimatorParameterType;
                    bool needsValue = false, fits = false;
                    if (mode == "if") cond.mode = M::If, fits = ptype == P::Bool || ptype == P::Trigger;
                    else if (mode == "ifNot") cond.mode = M::IfNot, fits = ptype == P::Bool;
                    else if (mode == "equals") cond.mode = M::Equals, fits = ptype == P::Int, needsValue = true;
                    else if (mode == "notEquals") cond.mode = M::NotEquals, fits = ptype == P::Int, needsValue = true;
                    else if (mode == "greater") cond.mode = M::Greater, fits = ptype == P::Int || ptype == P::Float, needsValue = true;
                    else if (mode == "less") cond.mode = M::Less, fits = ptype == P::Int || ptype == P::Float, needsValue = true;
                    else {
                        ReadContext::Scope sm(ctx, "mode");
                        ctx.Error("unknown mode \"" + mode + "\" (if, ifNot, equals, notEquals, greater, less)");
                        ok = false;
                        break;
                    }
                    if (!fits) {
                        ReadContext::Scope sm(ctx, "mode");
                        ctx.Error("mode \"" + mode + "\" does not apply to the " + TypeName(ptype) + " parameter \"" +
                                  param + "\"");
                        ok = false;
                        break;
                    }
                    if (needsValue) {
                        auto vit = cj.find("value");
                        if (vit == cj.end()) {
                            ctx.Error("mode \"" + mode + "\" needs a \"value\"");
                            ok = false;
                            break;
                        }
                        ReadContext::Scope sv(ctx, "value");
                        if (!vit->is_number()) {
                            ctx.Error("expected a number, found " + JsonTypeName(*vit));
                            ok = false;
                            break;
                        }
                        if (ptype == P::Int && !vit->is_number_integer()) {
                            ctx.Error("expected a whole number for the int parameter \"" + param + "\"");
                            ok = false;
                            break;
                        }
                        cond.threshold = vit->get<float>();
                    }
                    t.conditions.push_back(cond);
                }
                if (!ok) continue;
            }
            int index = static_cast<int>(c->transitions_.size());
            c->transitions_.push_back(std::move(t));
            if (any) c->anyState_.push_back(index);
            else c->states_[static_cast<size_t>(c->transitions_.back().from)].transitions.push_back(index);
        }
    };
    readTransitions("transitions", false);
    readTransitions("anyState", true);
    return c;
}

std::shared_ptr<AnimatorController> AnimatorController::Load(const std::string& name) {
    return Resources::LoadAsset<AnimatorController>(AssetFileFor(name));
}

std::vector<std::unique_ptr<StateMachineBehaviour>> AnimatorController::MakeHooks(int s) const {
    std::vector<std::unique_ptr<StateMachineBehaviour>> out;
    if (s < 0 || static_cast<size_t>(s) >= states_.size()) return out;
    for (const auto& set : states_[static_cast<size_t>(s)].hooks) {
        auto h = set.type->make();
        h->typeName_ = set.type->name;
        CloneContext cc;
        void* dst = set.type->self(h.get());
        const void* src = set.type->self(set.settings.get());
        for (const auto& f : set.type->fields) f.clone(dst, src, cc);
        out.push_back(std::move(h));
    }
    return out;
}

// ---- the animator ------------------------------------------------------------------------------------------

namespace {
std::vector<Animator*>& Animators() {
    static auto* v = new std::vector<Animator*>();
    return *v;
}
enum HookMoment { kEnter, kUpdate, kExit };
}  // namespace

Animator::~Animator() { std::erase(Animators(), this); }

void Animator::Awake() { EnsureRuntime(); }

void Animator::OnEnable() {
    auto& v = Animators();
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
    refs.swap(*buffer);
    refs.assign(Animators().begin(), Animators().end());
    float dt = Time::deltaTime;
    for (auto& r : refs) {
        Animator* a = r.get();
        if (!a || !a->isActiveAndEnabled() || a->gameObject()->destroyPending()) continue;
        a->Tick(dt);
    }
    refs.clear();
    if (buffer->capacity() < refs.capacity()) refs.swap(*buffer);
}

void Animator::Warn(const std::string& key, const std::string& text) const {
    if (!warned_.insert(key).second) return;
    Debug::LogWarning("Animator on " + (gameObject() ? gameObject()->name : std::string("?")) + ": " + text);
}

void Animator::EnsureRuntime() {
    if (runtimeAnimatorController != builtFor_ || (runtimeAnimatorController && !rt_)) BuildRuntime();
}

void Animator::BuildRuntime() {
    builtFor_ = runtimeAnimatorController;
    ++generation_;
    state_ = -1;
    pending_ = -1;
    pendingExit_ = false;
    stateTime_ = 0;
    freshClock_ = true;
    params_.clear();
    if (!runtimeAnimatorController) {
        rt_.reset();
        return;
    }
    auto rt = std::make_shared<Runtime>();
    rt->controller = runtimeAnimatorController;
    const auto& states = runtimeAnimatorController->states();
    for (size_t s = 0; s < states.size(); ++s) rt->hooks.push_back(runtimeAnimatorController->MakeHooks(static_cast<int>(s)));
    for (const auto& p : runtimeAnimatorController->parameters()) {
        ParamValue v;
        v.f = p.defaultFloat;
        v.i = p.defaultInt;
        v.b = p.defaultBool;
        params_.push_back(v);
    }
    rt_ = std::move(rt);
    pending_ = runtimeAnimatorController->defaultState();
}

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    runtimeAnimatorController = std::move(controller);
    BuildRuntime();  // always: a swap to the same controller also starts over with fresh hooks
}

int Animator::Param(const std::string& name, AnimatorParameterType want, const char* op) const {
    const_cast<Animator*>(this)->EnsureRuntime();
    if (!rt_) {
        Warn(std::string("nocontroller:") + op + name, std::string(op) + "(\"" + name + "\") without a controller");
        return -1;
    }
    int i = rt_->controller->FindParameter(name);
    if (i < 0) {
        Warn(std::string("unknown:") + name, "parameter \"" + name + "\" does not exist in controller \"" +
                                                 rt_->controller->assetPath + "\"");
        return -1;
    }
    auto have = rt_->controller->parameters()[static_cast<size_t>(i)].type;
    if (have != want) {
        Warn(std::string("type:") + op + name, std::string(op) + ": parameter \"" + name + "\" is a " + TypeName(have) +
                                                   " parameter, not " + TypeName(want));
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
    info.normalizedTime = static_cast<float>(seconds / st.length);
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int /*layer*/) const {
    const_cast<Animator*>(this)->EnsureRuntime();
    if (pending_ >= 0) return InfoFor(pending_, 0);
    return InfoFor(state_, stateTime_);
}

std::string Animator::currentStateName() const {
    const_cast<Animator*>(this)->EnsureRuntime();
    if (!rt_) return "";
    int s = pending_ >= 0 ? pending_ : state_;
    return s >= 0 ? rt_->controller->states()[static_cast<size_t>(s)].name : "";
}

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
    ++generation_;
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
        try {
            if (which == kEnter) h->OnStateEnter(*this, info, 0);
            else if (which == kUpdate) h->OnStateUpdate(*this, info, 0);
            else h->OnStateExit(*this, info, 0);
        } catch (const std::exception& e) {
            static const char* names[] = {"OnStateEnter", "OnStateUpdate", "OnStateExit"};
            Debug::LogException(h->hookTypeName() + "." + names[which] + " on " + gameObject()->name + " (state " + info.name +
                                "): " + e.what());
        }
        if (gen != generation_) return;
    }
}

void Animator::Enter(int s) {
    state_ = s;
    stateTime_ = 0;
    freshClock_ = true;
    enteredThisStep_ = true;
    RunHooks(s, kEnter, InfoFor(s, 0));
}

void Animator::Exit() {
    if (state_ < 0) return;
    RunHooks(state_, kExit, InfoFor(state_, stateTime_));
}

void Animator::FireEvents(int s, double from, double to, bool includeFrom) {
    std::shared_ptr<Runtime> rt = rt_;
    const auto& st = rt->controller->states()[static_cast<size_t>(s)];
    if (st.events.empty() || to < from) return;
    unsigned gen = generation_;
    auto fire = [&](const AnimatorEvent& ev) {
        MethodArgs args{ev.arg, gameObject()};
        int received = 0;
        std::vector<Ref<Component>> comps;
        for (Component* c : gameObject()->GetComponents<Component>()) comps.emplace_back(c);
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c) continue;
            try {
                if (c->InvokeMethod(ev.function, args)) ++received;
            } catch (const std::exception& e) {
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

bool Animator::ConditionsHold(const AnimatorTransition& t, double prevNorm, double norm, bool includeStart) const {
    if (t.hasExitTime) {
        const auto& st = rt_->controller->states()[static_cast<size_t>(state_)];
        double e = t.exitTime;
        if (st.loop && e < 1) {
            // Looping: the exit point comes round once per loop.
            double b = norm - e;
            if (b < 0) return false;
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
    std::shared_ptr<Runtime> rt = rt_;
    unsigned gen = generation_;
    enteredThisStep_ = false;
    double prevNorm = 0, norm = 0;
    bool clockWasFresh = freshClock_;

    if (pending_ >= 0) {
        int target = pending_;
        pending_ = -1;
        if (pendingExit_) {
            pendingExit_ = false;
            Exit();
            if (gen != generation_) return;
        }
        Enter(target);
        if (gen != generation_) return;
    } else if (state_ >= 0) {
        const auto& st = rt->controller->states()[static_cast<size_t>(state_)];
        double prev = stateTime_;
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
        for (const auto& c : taken->conditions)
            if (ctl.parameters()[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
                params_[static_cast<size_t>(c.parameter)].b = false;
        int to = taken->to;
        Exit();
        if (gen != generation_) return;
        Enter(to);
        if (gen != generation_) return;
    }
    if (!enteredThisStep_) RunHooks(state_, kUpdate, InfoFor(state_, stateTime_));
}

void AddAnimatorModule() {
    AddEngineModule("animators", [] { AddEngineSystem(FramePhase::Animators, "animators", [] { Animator::StepAll(); }); },
                    nullptr);
}

CADENCE_COMPONENT(Animator);

}  // namespace engine
