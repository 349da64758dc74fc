#pragma once
// Lays its active children out in cells, in sibling order: left to right then down (Horizontal), or top
// to bottom then right (Vertical), wrapping after maxPerLine (0 = never). A list that recycles its
// entries (UIScrollView) says which cell each child stands for instead.
#include "platform/GameObject.h"

#include <functional>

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
    // Where the child in cell `n` (counted in the arrangement's order) lies, z apart.
    Vector3 CellPosition(int n, float z) const;
    // The cell of each child; unset, the active children fill the cells in sibling order. A negative cell
    // leaves the child where it is.
    std::function<int(const Transform*)> cellOf;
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
