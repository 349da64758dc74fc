/*
 * Places a transform's children on a cell grid by overwriting their local x and y, keeping z, with
 * skipped children leaving no gap.
 */
#include "platform/ui/UIGrid.h"

namespace engine {

void UIGrid::Reposition() {
    Transform* t = transform();
    int x = 0, y = 0;
    for (Transform* ch : t->children()) {
        if (hideInactive && !ch->gameObject()->activeSelf()) continue;
        if (ch->gameObject()->destroyPending()) continue;
        Vector3 p = ch->localPosition();
        if (arrangement == Arrangement::Horizontal) {
            ch->SetLocalPosition({cellWidth * x, -cellHeight * y, p.z});
            // With maxPerLine 3 the fourth child lands at x 0, y -cellHeight.
            if (++x >= maxPerLine && maxPerLine > 0) {
                x = 0;
                ++y;
            }
        } else {
            ch->SetLocalPosition({cellWidth * x, -cellHeight * y, p.z});
            if (++y >= maxPerLine && maxPerLine > 0) {
                y = 0;
                ++x;
            }
        }
    }
}

CADENCE_COMPONENT(UIGrid);

}  // namespace engine
