#include "platform/ui/UIWidget.h"

namespace engine {

UIPanel* UIWidget::panel() const { return GetComponentInParent<UIPanel>(); }

Vector4 UIWidget::localRect() const { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }

CADENCE_COMPONENT(UIWidget);
CADENCE_COMPONENT(UILabel);
CADENCE_COMPONENT(UISprite);
CADENCE_COMPONENT(UIPanel);

}  // namespace engine
