#include "platform/ui/UIGrid.h"

namespace engine {

Vector3 UIGrid::CellPosition(int n, float z) const {
    // Along the arrangement's line first, wrapping after maxPerLine.
    const int along = maxPerLine > 0 ? n % maxPerLine : n;
    const int across = maxPerLine > 0 ? n / maxPerLine : 0;
    const int x = arrangement == Arrangement::Horizontal ? along : across;
    const int y = arrangement == Arrangement::Horizontal ? across : along;
    return {cellWidth * static_cast<float>(x), -cellHeight * static_cast<float>(y), z};
}

void UIGrid::Reposition() {
    int next = 0;
    for (Transform* ch : transform()->children()) {
        if (hideInactive && !ch->gameObject()->activeSelf()) continue;
        if (ch->gameObject()->destroyPending()) continue;
        const int cell = cellOf ? cellOf(ch) : next++;
        if (cell >= 0) ch->SetLocalPosition(CellPosition(cell, ch->localPosition().z));
    }
}

CADENCE_COMPONENT(UIGrid);

}  // namespace engine
