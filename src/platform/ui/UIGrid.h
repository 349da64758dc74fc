#pragma once
// Lays its active children out in cells, in sibling order: left to right then down (Horizontal), or top
// to bottom then right (Vertical), wrapping after maxPerLine (0 = never).
#include "platform/GameObject.h"

namespace engine {

class UIGrid : public Component {
public:
    enum class Arrangement { Horizontal = 0, Vertical = 1 };
    Arrangement arrangement = Arrangement::Vertical;
    float cellWidth = 200;
    float cellHeight = 200;
    int maxPerLine = 0;
    bool hideInactive = true;
    bool repositionNow = false;  // set to lay out at the next frame

    void Reposition();
    void Start() override { Reposition(); }
    void Update() override {
        if (repositionNow) {
            repositionNow = false;
            Reposition();
        }
    }

    static void DeclareFields(FieldList<UIGrid>& f) {
        f("arrangement", &UIGrid::arrangement)("cellWidth", &UIGrid::cellWidth)("cellHeight", &UIGrid::cellHeight)(
            "maxPerLine", &UIGrid::maxPerLine)("hideInactive", &UIGrid::hideInactive);
    }
};

}  // namespace engine
