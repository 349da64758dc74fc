#pragma once
// The interface's sprite sheet: every sprite name a widget may use, with how to draw it. Shipped as
// assets/Resources/GUI/Sprites.json:
//   {"sprites": {"btn_green": {"shape": "roundrect", "color": "#3CB371"},
//                "icon_star": {"shape": "star", "color": "#FFD700", "image": "GUI/Images/star.png"}}}
// shape: "rect", "roundrect", "circle", "star", "arrow", "frame", "ring", "triangle", "arc"; color: the
// fill; image (optional): a picture drawn instead of the shape when the renderer finds it.
// An icon is a stack of such shapes: "layers" lists them bottom first, each with its rectangle inside
// the sprite as fractions [x, y, width, height] (y up, 0..1), its colour and a turn in degrees about the
// sprite's centre (counter-clockwise):
//   "icon_pause": {"layers": [{"shape": "roundrect", "rect": [0.2, 0.1, 0.22, 0.8], "color": "#FFFFFF"},
//                             {"shape": "roundrect", "rect": [0.58, 0.1, 0.22, 0.8], "color": "#FFFFFF"}]}
// The sheet's "typeScale" lists the interface's font sizes; a label is set at the nearest of them, so
// every screen and popup shares one scale.
#include "platform/Math.h"
#include "platform/Serialize.h"

#include <string>
#include <vector>

namespace engine {

struct SpriteLayer {
    std::string shape = "rect";
    Vector4 rect{0, 0, 1, 1};
    Color color;
    float rotation = 0;
    static void DeclareFields(FieldList<SpriteLayer>& f) {
        f("shape", &SpriteLayer::shape)("rect", &SpriteLayer::rect)("color", &SpriteLayer::color)(
            "rotation", &SpriteLayer::rotation);
    }
};

struct SpriteDef {
    std::string shape = "rect";
    Color color;
    std::string image;
    std::vector<SpriteLayer> layers;  // when set, drawn instead of `shape`
    static void DeclareFields(FieldList<SpriteDef>& f) {
        f("shape", &SpriteDef::shape)("color", &SpriteDef::color)("image", &SpriteDef::image)("layers", &SpriteDef::layers);
    }
};

struct SpriteSheetData {
    OrderedMap<SpriteDef> sprites;
    std::vector<int> typeScale;  // font sizes labels snap to (virtual units); empty: as written
    static void DeclareFields(FieldList<SpriteSheetData>& f) {
        f("sprites", &SpriteSheetData::sprites)("typeScale", &SpriteSheetData::typeScale);
    }
    // The size of the scale nearest to `fontSize` (the larger of two equally near), or fontSize itself.
    int SnapFontSize(int fontSize) const;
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
