/*
 * Keeps one process-wide view pointer and answers with a do-nothing view while it is null.
 */
#include "view/GameView.h"

namespace {
GameView*& Installed() {
    static GameView* view = nullptr;
    return view;
}
}  // namespace

GameView& GameView::Current() {
    static GameView nothingShown;
    GameView* v = Installed();
    return v ? *v : nothingShown;
}

void GameView::Install(GameView* view) { Installed() = view; }
