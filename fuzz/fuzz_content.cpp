// libFuzzer target: scene and template files. The same bytes are read as a template (built, copied into
// the live world and run for a frame) and as a scene file (loaded and run for two frames): every problem
// is reported with its path, nothing crashes, and the world comes apart cleanly afterwards. The engine's
// own components are all linked in; FuzzAllFields carries one field of every kind content can set.
#include "app/Startup.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/Animator.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/World.h"

namespace {

enum class FuzzKind : int { A = 0, B = 1, C = 7 };

struct FuzzRecord {
    int count = 0;
    std::string label;
    std::vector<float> values;
    static void DeclareFields(engine::FieldList<FuzzRecord>& f) {
        f("count", &FuzzRecord::count)("label", &FuzzRecord::label)("values", &FuzzRecord::values);
    }
};

class FuzzAllFields : public engine::Component {
public:
    bool flag = false;
    int number = 0;
    uint8_t small = 0;
    int64_t big = 0;
    float real = 0;
    double precise = 0;
    FuzzKind kind = FuzzKind::A;
    std::string text;
    engine::Vector2 v2;
    engine::Vector3 v3;
    engine::Vector4 v4;
    engine::Quaternion rot;
    engine::Color color;
    std::vector<int> numbers;
    std::vector<std::vector<std::string>> grid;
    engine::OrderedMap<float> table;
    FuzzRecord record;
    std::vector<FuzzRecord> records;
    engine::Ref<engine::GameObject> object;
    engine::Ref<engine::Transform> place;
    engine::Ref<FuzzAllFields> peer;
    std::vector<engine::Ref<engine::Transform>> places;
    engine::OrderedMap<engine::Ref<engine::GameObject>> named;
    std::shared_ptr<engine::AnimatorController> controller;
    std::shared_ptr<engine::TextAsset> note;

    // Touch every reference the way game code does, so a dangling one shows.
    void Update() override {
        if (object) (void)object->name;
        if (place) (void)place->position();
        if (peer) (void)peer->number;
        for (auto& p : places)
            if (p) (void)p->localPosition();
        for (auto& [k, v] : named)
            if (v) (void)v->activeSelf();
    }

    static void DeclareFields(engine::FieldList<FuzzAllFields>& f) {
        f("flag", &FuzzAllFields::flag)("number", &FuzzAllFields::number)("small", &FuzzAllFields::small)(
            "big", &FuzzAllFields::big)("real", &FuzzAllFields::real)("precise", &FuzzAllFields::precise)(
            "kind", &FuzzAllFields::kind)("text", &FuzzAllFields::text)("v2", &FuzzAllFields::v2)(
            "v3", &FuzzAllFields::v3)("v4", &FuzzAllFields::v4)("rot", &FuzzAllFields::rot)(
            "color", &FuzzAllFields::color)("numbers", &FuzzAllFields::numbers)("grid", &FuzzAllFields::grid)(
            "table", &FuzzAllFields::table)("record", &FuzzAllFields::record)("records", &FuzzAllFields::records)(
            "object", &FuzzAllFields::object)("place", &FuzzAllFields::place)("peer", &FuzzAllFields::peer)(
            "places", &FuzzAllFields::places)("named", &FuzzAllFields::named)(
            "controller", &FuzzAllFields::controller)("note", &FuzzAllFields::note);
    }
};
CADENCE_COMPONENT(FuzzAllFields);

namespace fs = std::filesystem;

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A small assets folder: a template to build from, an animator controller and a text asset. The input
// itself is also stored as template "Prefabs/Fuzz", so a file can name itself.
const fs::path& Root() {
    static const fs::path root = [] {
        fs::path r = fs::temp_directory_path() / ("cadence-fuzz-content-" + std::to_string(getpid()));
        WriteFile(r / "Resources/Prefabs/Part.json",
                  R"({"name": "Part", "components": [{"type": "FuzzAllFields", "object": "#Tip", "number": 3}],
                      "children": [{"name": "Tip", "position": [0, 1, 0], "components": [{"type": "BoxCollider"}]}]})");
        WriteFile(r / "Resources/Notes/Hello.txt", "hello");
        WriteFile(r / "Animators/Fuzz/Anim.json",
                  R"({"parameters": [{"name": "Go", "type": "trigger"}],
                      "states": [{"name": "A", "length": 0.5, "loop": true}, {"name": "B", "length": 0.2}],
                      "transitions": [{"from": "A", "to": "B", "conditions": [{"param": "Go", "mode": "if"}]},
                                      {"from": "B", "to": "A", "hasExitTime": true}]})");
        return r;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        engine::Debug::SetStderrEnabled(false);
        cadence::RegisterEngineComponents();
        cadence_register_component_FuzzAllFields();
        engine::World::Get().sceneBuilder = [](const std::string& n) { return engine::ContentBuilder::LoadSceneFile(n); };
        return true;
    }();
    (void)ready;
    if (size > 64 * 1024) return 0;  // content files are small; a huge one only slows the search
    const std::string text(reinterpret_cast<const char*>(data), size);
    const fs::path& root = Root();
    WriteFile(root / "Resources/Prefabs/Fuzz.json", text);
    WriteFile(root / "Scenes/Fuzz.json", text);
    engine::Resources::SetSearchRoots({root.string()});
    engine::World& w = engine::World::Get();

    engine::Json j = engine::Json::parse(text, nullptr, false);
    if (!j.is_discarded() && j.is_object()) {
        engine::ReadContext ctx("fuzz/template");
        engine::GameObject* tpl = engine::ContentBuilder::BuildTemplate(j, ctx);
        if (tpl) {
            engine::GameObject* copy = engine::Instantiate(tpl);
            w.Step(1.0 / 60);
            if (copy) engine::Destroy(copy);
            w.Step(1.0 / 60);
        }
    }
    (void)engine::Resources::Load("Prefabs/Fuzz");
    if (engine::ContentBuilder::LoadSceneFile("Fuzz")) {
        w.Step(1.0 / 60);
        w.Step(1.0 / 60);
    }
    w.Reset();
    return 0;
}
