#include "screens/MenuFocus.h"

#include "platform/ui/UIFocus.h"
#include "platform/ui/UIScrollView.h"
#include "screens/MainScreen.h"
#include "screens/PopupManager.h"
#include "screens/SceneBtn.h"
#include "screens/ScreenManager.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace MenuFocus {

engine::GameObject* FirstPlayButton() {
    MainScreen* m = MainScreen::instance.get();
    engine::Transform* grid = m ? m->uiGridTransform.get() : nullptr;
    if (!grid) return nullptr;
    // The cards in the list's order: a recycling list's by entry, else as laid under the grid.
    std::vector<std::pair<int, engine::GameObject*>> cards;
    auto* list = grid->gameObject()->GetComponentInParent<engine::UIScrollView>();
    if (list && list->recycling()) {
        for (const auto& [card, entry] : list->Cards()) cards.emplace_back(entry, card);
    } else {
        int i = 0;
        for (engine::Transform* ch : grid->children())
            if (!ch->gameObject()->destroyPending()) cards.emplace_back(i++, ch->gameObject());
    }
    std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    constexpr auto kPlay = static_cast<size_t>(UnlockType::Unlocked);
    for (const auto& [entry, card] : cards) {
        const SceneBtn* b = card->GetComponent<SceneBtn>();
        if (!b || b->myUnlockType != UnlockType::Unlocked || b->lstPlayBtnOnType.size() <= kPlay) continue;
        if (engine::GameObject* play = b->lstPlayBtnOnType[kPlay].get(); play && play->activeInHierarchy()) return play;
    }
    return nullptr;
}

void Install() {
    engine::UIFocus::hooks.walkable = [] {
        return ScreenManager::instance().CurrentScreen() != GAME_SCREEN::BattleScreen || PopupManager::IsPopupMenuShowingNow();
    };
    engine::UIFocus::hooks.preferred = []() -> engine::GameObject* {
        if (PopupManager::IsPopupMenuShowingNow() || ScreenManager::instance().CurrentScreen() != GAME_SCREEN::MainScreen) return nullptr;
        return FirstPlayButton();
    };
}

}  // namespace MenuFocus
