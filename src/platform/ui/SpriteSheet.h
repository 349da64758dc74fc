#pragma once
// The interface's sprite sheet: every sprite name a widget may use, with how to draw it. Shipped as
// assets/Resources/GUI/Sprites.json:
//   {"sprites": {"btn_green": {"shape": "roundrect", "color": "#3CB371"},
//                "icon_star": {"shape": "star", "color": "#FFD700", "image": "GUI/Images/star.png"}}}
// shape: "rect", "roundrect", "circle", "star", "arrow", "frame"; color: the fill; image (optional): a
// picture drawn instead of the shape when the renderer finds it.
#include "platform/Math.h"
#include "platform/Serialize.h"

#include <string>
#include <vector>

namespace engine {

struct SpriteDef {
    std::string shape = "rect";
    Color color;
    std::string image;
    static void DeclareFields(FieldList<SpriteDef>& f) {
        f("shape", &SpriteDef::shape)("color", &SpriteDef::color)("image", &SpriteDef::image);
    }
};

struct SpriteSheetData {
    OrderedMap<SpriteDef> sprites;
    static void DeclareFields(FieldList<SpriteSheetData>& f) { f("sprites", &SpriteSheetData::sprites); }
};

class SpriteSheet {
public:
    static constexpr const char* kResourcePath = "GUI/Sprites";
    // The shipped sheet, loaded on first use from the resource search roots (empty when missing; the
    // problem is reported to Resources::Problems).
    static const SpriteSheetData& Get();
    static const SpriteDef* Find(const std::string& name);
    static void Reload();
    // Reads a sheet; problems (file, member path, what was expected) go to ctx.
    static bool Parse(const std::string& text, SpriteSheetData& out, ReadContext& ctx);
    static const std::vector<std::string>& validShapes();
};

}  // namespace engine
