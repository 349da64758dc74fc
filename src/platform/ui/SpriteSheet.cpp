/*
 * Loads the sprite sheet on first use, checks it and serves every lookup from one cached copy. Get
 * parses into a scratch sheet and moves it into the cache only if no problem was found, so a
 * single bad member leaves the cached sheet empty. Reload just marks the cache as stale, and the
 * next Get or Find does the loading.
 */
#include "platform/ui/SpriteSheet.h"

#include "platform/Log.h"
#include "platform/Resources.h"

#include <algorithm>
#include <cstdlib>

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
    static const std::vector<std::string> v{"rect", "roundrect", "circle", "star", "arrow", "frame", "ring", "triangle", "arc"};
    return v;
}

int SpriteSheetData::SnapFontSize(int fontSize) const {
    // A distance of -1 means no size has been looked at yet, so an empty scale returns fontSize
    // unchanged. With a scale of 20 and 24, a request for 22 is 2 away from both and becomes 24,
    // whichever is listed first.
    int best = fontSize, bestDistance = -1;
    for (int size : typeScale) {
        const int d = std::abs(size - fontSize);
        if (bestDistance < 0 || d < bestDistance || (d == bestDistance && size > best)) {
            best = size;
            bestDistance = d;
        }
    }
    return best;
}

bool SpriteSheet::Parse(const std::string& text, SpriteSheetData& out, ReadContext& ctx) {
    // Keep going after a bad member so one pass names every problem of the sheet.
    FromJsonText(text, out, ctx);
    const auto& shapes = validShapes();
    auto known = [&](const std::string& shape) { return std::find(shapes.begin(), shapes.end(), shape) != shapes.end(); };
    for (const auto& [name, def] : out.sprites) {
        if (!known(def.shape)) ctx.Error("sprites." + name + ".shape: unknown shape \"" + def.shape + "\"");
        for (size_t i = 0; i < def.layers.size(); ++i) {
            const SpriteLayer& l = def.layers[i];
            const std::string where = "sprites." + name + ".layers[" + std::to_string(i) + "]";
            if (!known(l.shape)) ctx.Error(where + ".shape: unknown shape \"" + l.shape + "\"");
            // In a layer's rectangle z is the width and w the height.
            if (l.rect.z <= 0 || l.rect.w <= 0) ctx.Error(where + ".rect: expected a positive width and height");
        }
    }
    for (size_t i = 0; i < out.typeScale.size(); ++i)
        if (out.typeScale[i] <= 0) ctx.Error("typeScale[" + std::to_string(i) + "]: expected a positive font size");
    return ctx.ok();
}

const SpriteSheetData& SpriteSheet::Get() {
    if (!Loaded()) {
        // Set before loading, so a missing or faulty sheet is reported once and not again on every
        // lookup.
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

// The next Get replaces the sheet's contents in place, so pointers obtained from Find must not be
// kept across a reload.
void SpriteSheet::Reload() { Loaded() = false; }

}  // namespace engine
