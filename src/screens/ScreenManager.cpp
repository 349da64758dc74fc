/*
 * Runs the switching between full screens: SetScreen decides whether a request is a repeat, a step
 * back or a step forward, and setScreenInternal does the swap. SCREENS caches one instance per
 * screen, mScreenStack holds the way back, and _currentScreen names the screen shown. Init has to
 * run before normal use, since it finds the container, picks the default screen and shows it.
 * Cached references can go empty when their object is destroyed, so they are tested before use and
 * loaded anew.
 */
#include "screens/ScreenManager.h"

#include "gameplay/BattleManager.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Trace.h"
#include "platform/World.h"
#include "screens/GadgetPanelTop.h"
#include "screens/PopupManager.h"

namespace {
// Kept behind a pointer so ResetForTest can drop the manager and the next instance() builds a new
// one.
std::unique_ptr<ScreenManager>& Slot() {
    static std::unique_ptr<ScreenManager> s;
    return s;
}
}  // namespace

ScreenManager& ScreenManager::instance() {
    auto& s = Slot();
    if (!s) s = std::make_unique<ScreenManager>();
    return *s;
}

void ScreenManager::ResetForTest() {
    Slot().reset();
    // This static is not part of the instance, so it has to be put back separately.
    defaultScreen = GAME_SCREEN::MainScreen;
}

// ---- class-wide entry points ---------------------------------------------------------------------------

void ScreenManager::setScreen(GAME_SCREEN screen, bool hardfork) { instance().SetScreen(screen, hardfork); }
void ScreenManager::goBack() { instance().GoBack(); }
GameScreen* ScreenManager::getScreen(GAME_SCREEN screen) { return instance().GetScreen(screen, true); }
GameScreen* ScreenManager::GetCurrentScreen() { return getScreen(instance().CurrentScreen()); }

void ScreenManager::PopLastScreen(GAME_SCREEN scr) {
    auto& st = instance().mScreenStack;
    // Only a matching top is removed; the same screen deeper in the stack stays.
    if (!st.empty() && st.back() == scr) st.pop_back();
}

void ScreenManager::ShowGadgets(int gadgetsMask, bool saveMask) {
    ScreenManager& m = instance();
    // Remembered when asked, so BackLastGadgetsMask can bring the last saved layout back.
    if (saveMask) m.mGadgetsMask = gadgetsMask;
    // The panel is looked for once and then kept: first under the container, then made from its
    // template.
    if (!m.gadgetPanelTop) {
        if (engine::Transform* c = m.ScreenContainer.get())
            m.gadgetPanelTop = engine::Ref<GadgetPanelTop>(c->GetComponentInChildren<GadgetPanelTop>(true));
        if (!m.gadgetPanelTop) {
            engine::GameObject* tpl = engine::Resources::Load("GUI/Gadget/GadgetPanelTop");
            if (!tpl) {
                engine::Debug::LogError("ScreenManager: template GUI/Gadget/GadgetPanelTop is missing");
                return;
            }
            engine::GameObject* go = engine::Instantiate(tpl);
            go->name = tpl->name;
            m.gadgetPanelTop = engine::Ref<GadgetPanelTop>(go->GetComponent<GadgetPanelTop>());
            if (PopupManager* pm = PopupManager::instance()) pm->Add(go, {0, 0, 0}, false, false);
            if (!m.gadgetPanelTop) {
                engine::Debug::LogError("ScreenManager: GUI/Gadget/GadgetPanelTop has no GadgetPanelTop");
                return;
            }
        }
    }
    // Only the TopPanel bit matters here; a mask without it hides the panel.
    m.gadgetPanelTop->gameObject()->SetActive((gadgetsMask & GadgetMask::TopPanel) != 0);
}

// Passes false so that restoring does not save again; before any save the mask is 0, which hides
// the panel.
void ScreenManager::BackLastGadgetsMask() { ShowGadgets(instance().mGadgetsMask, false); }

// ---- instance operations ---------------------------------------------------------------------------------

void ScreenManager::Init() {
    BattleManager::SetOnFlags();
    defaultScreen = BattleManager::flags.startFromMain ? GAME_SCREEN::MainScreen : GAME_SCREEN::BattleScreen;
    if (!ScreenContainer) {
        if (engine::GameObject* go = engine::World::Get().FindGameObjectWithTag("ScreenContainer"))
            ScreenContainer = engine::Ref<engine::Transform>(go->transform());
        else
            engine::Debug::LogError("ScreenManager: no object tagged \"ScreenContainer\"; screens are placed at the top level");
    }
    // Screens only ever come from their templates; anything placed under the container is discarded.
    if (engine::Transform* c = ScreenContainer.get())
        for (GameScreen* s : c->gameObject()->GetComponentsInChildren<GameScreen>(true)) engine::Destroy(s->gameObject());
    Reset();
    ClearBackStack();
    // With NONE as the current screen, the switch below is neither taken for a repeat nor pushes
    // anything on the stack.
    _currentScreen = GAME_SCREEN::NONE;
    setScreen(defaultScreen, false);
}

// Example with MainScreen as the default: going to BattleScreen pushes nothing, going on to a
// third screen pushes BattleScreen, and asking for BattleScreen from there pops it instead of
// pushing the third. The stack is then empty, so a GoBack does nothing.
void ScreenManager::SetScreen(GAME_SCREEN screen, bool hardfork) {
    if (screen == _currentScreen) {
        // With hardfork the screen goes through OnDeactive and OnActive again, and the stack is
        // left alone.
        if (!hardfork) return;
        setScreenInternal(screen);
        return;
    }
    if (!mScreenStack.empty() && mScreenStack.back() == screen) {
        GoBack();
        return;
    }
    if (_currentScreen != GAME_SCREEN::NONE && _currentScreen != defaultScreen) mScreenStack.push_back(_currentScreen);
    setScreenInternal(screen);
}

void ScreenManager::GoBack() {
    if (mScreenStack.empty()) return;
    GAME_SCREEN s = mScreenStack.back();
    mScreenStack.pop_back();
    setScreenInternal(s);
}

void ScreenManager::setScreenInternal(GAME_SCREEN screen) {
    auto it = SCREENS.find(screen);
    if (it == SCREENS.end() || !it->second) LoadScreen(screen);
    GAME_SCREEN from = _currentScreen;
    auto cur = SCREENS.find(_currentScreen);
    if (cur != SCREENS.end() && cur->second) {
        cur->second->OnDeactive();
        // OnDeactive may destroy the screen, so the reference is tested again.
        if (cur->second) cur->second->gameObject()->SetActive(false);
    }
    // Looked up afresh, because loading may have added the entry and OnDeactive may have changed
    // the map.
    auto next = SCREENS.find(screen);
    if (next == SCREENS.end() || !next->second) {
        // A packaging error of the templates: the switch cannot complete.
        engine::Debug::LogError(std::string("ScreenManager: cannot show ") + GameScreenName(screen));
        return;
    }
    // Set before OnActive, so code run there that asks for the current screen gets the new one.
    _currentScreen = screen;
    if (engine::Trace::enabled())
        engine::Trace::Write("screen", {{"screen", GameScreenName(screen)}, {"from", GameScreenName(from)}});
    // A copy, since switching the object on can run code that erases the map entry or destroys the
    // screen; hence the second test.
    engine::Ref<GameScreen> s = next->second;
    s->gameObject()->SetActive(true);
    if (s) s->OnActive();
}

GameScreen* ScreenManager::GetScreen(GAME_SCREEN screen, bool isForceLoad) {
    auto it = SCREENS.find(screen);
    if (it != SCREENS.end() && it->second) return it->second.get();
    return isForceLoad ? LoadScreen(screen) : nullptr;
}

GameScreen* ScreenManager::LoadScreen(GAME_SCREEN screenName) {
    std::string path = std::string("GUI/Screen/") + GameScreenName(screenName);
    engine::GameObject* tpl = engine::Resources::Load(path);
    if (!tpl) {
        engine::Debug::LogError("ScreenManager: template " + path + " not found");
        return nullptr;
    }
    // Parented at once so the instance keeps its template's local position under the container.
    engine::GameObject* go = engine::Instantiate(tpl, ScreenContainer.get(), false);
    go->name = tpl->name;
    go->transform()->SetLocalScale(engine::Vec3::one);
    GameScreen* screen = go->GetComponent<GameScreen>();
    if (!screen) {
        engine::Debug::LogError("ScreenManager: template " + path + " has no screen component");
        return nullptr;
    }
    SCREENS[screenName] = engine::Ref<GameScreen>(screen);
    // Left inactive; setScreenInternal switches it on when it is shown.
    go->SetActive(false);
    return screen;
}

// Differs from GetScreenComeBack on an empty stack: this gives defaultScreen, which Init may set
// to BattleScreen, while the other gives MainScreen.
GAME_SCREEN ScreenManager::LastScreen() const { return mScreenStack.empty() ? defaultScreen : mScreenStack.back(); }

GAME_SCREEN ScreenManager::GetScreenComeBack() const {
    return mScreenStack.empty() ? GAME_SCREEN::MainScreen : mScreenStack.back();
}

// Only forgets the references and destroys no objects; Init destroys those under the container
// before calling it.
void ScreenManager::Reset() { SCREENS.clear(); }

void ScreenManager::ClearBackStack() { mScreenStack.clear(); }

void ScreenManager::Clear() {
    // Moves to the default screen first, because the loop below destroys the others. The move can
    // push the screen being left on the back stack, which is why the stack is cleared last.
    if (_currentScreen != defaultScreen) SetScreen(defaultScreen, false);
    for (auto it = SCREENS.begin(); it != SCREENS.end();) {
        if (it->first == defaultScreen) {
            ++it;
            continue;
        }
        if (it->second) engine::Destroy(it->second->gameObject());
        it = SCREENS.erase(it);
    }
    ClearBackStack();
}
