#include "platform/ui/SpriteSheet.h"

#include "platform/Log.h"
#include "platform/Resources.h"

#include <algorithm>

namespace engine {

namespace {
SpriteSheetData& Sheet() {
    static SpriteSheetData s;
    return s;
}
bool& Loaded() {
    static bool l = false;
    return l;
}
}  // namespace

const std::vector<std::string>& SpriteSheet::validShapes() {
    static const std::vector<std::string> v{"rect", "roundrect", "circle", "star", "arrow", "frame"};
    return v;
}

bool SpriteSheet::Parse(const std::string& text, SpriteSheetData& out, ReadContext& ctx) {
    // Keep going after a bad member so one pass names every problem of the sheet.
    FromJsonText(text, out, ctx);
    for (const auto& [name, def] : out.sprites) {
        const auto& shapes = validShapes();
        if (std::find(shapes.begin(), shapes.end(), def.shape) == shapes.end())
            ctx.Error("sprites." + name + ".shape: unknown shape \"" + def.shape + "\"");
    }
    return ctx.ok();
}

const SpriteSheetData& SpriteSheet::Get() {
    if (!Loaded()) {
        Loaded() = true;
        Sheet() = SpriteSheetData{};
        auto text = Resources::LoadText(kResourcePath);
        ReadContext ctx(std::string("Resources/") + kResourcePath + ".json");
        if (!text) {
            ctx.Error("the sprite sheet is missing");
        } else {
            SpriteSheetData d;
            if (Parse(text->text, d, ctx)) Sheet() = std::move(d);
        }
        if (!ctx.ok()) {
            Resources::ReportProblems(ctx.errors());
            for (const auto& e : ctx.errors()) Debug::LogError(e);
        }
    }
    return Sheet();
}

const SpriteDef* SpriteSheet::Find(const std::string& name) { return Get().sprites.Find(name); }

void SpriteSheet::Reload() { Loaded() = false; }

}  // namespace engine
