#pragma once
// The developer console's immediate-mode calls answered with Dear ImGui. The console's rectangles are
// game screen pixels (origin top-left of the game picture); `SetOrigin` says where that picture sits
// in the window, so the console stays on the picture when the window is letterboxed.
#include "console/ConsoleGui.h"

#include <map>
#include <string>
#include <vector>

namespace cadence {

class ImGuiConsoleGui final : public ConsoleGui {
public:
    // Starts a pass (inside ImGui::NewFrame / Render).
    void BeginPass(float originX, float originY);


    void BeginWindow(int id, const ConsoleRect& rect, const std::string& title) override;
    void DragWindow() override;
    ConsoleRect EndWindow() override;

    void Box(const ConsoleRect& rect, const std::string& text) override;
    void Label(const ConsoleRect& rect, const std::string& text, const ConsoleGuiStyle* style) override;
    bool Button(const ConsoleRect& rect, const std::string& text) override;
    std::string TextField(const ConsoleRect& rect, const std::string& text) override;
    std::string TextArea(const ConsoleRect& rect, const std::string& text) override;

    void BeginArea(const ConsoleRect& rect) override;
    void EndArea() override;
    void BeginHorizontal() override;
    void EndHorizontal() override;
    void BeginVertical() override;
    void EndVertical() override;
    void FlexibleSpace() override;
    engine::Vector2 BeginScrollView(const ConsoleRect* rect, const engine::Vector2& position) override;
    void EndScrollView() override;

    void LayoutLabel(const std::string& text, const ConsoleGuiStyle* style) override;
    bool LayoutButton(const std::string& text) override;
    void LayoutTextArea(const std::string& text, const ConsoleGuiStyle* style) override;
    int LayoutSelectionGrid(int selected, const std::vector<std::string>& choices, int columns) override;

private:
    // Before a control placed by the flow: side by side inside a horizontal group.
    void BeforeLayoutItem();
    void BeginDisabledIfNeeded();
    void EndDisabledIfNeeded();
    unsigned TextColor(const ConsoleGuiStyle* style) const;

    float originX_ = 0, originY_ = 0;
    bool disabledPushed_ = false;
    int nextId_ = 0;
    bool inWindow_ = false;
    ConsoleRect windowRect_;
    bool dragAllowed_ = false;
    struct Group {
        bool horizontal;
        int items;
    };
    std::vector<Group> groups_;
    std::map<int, engine::Vector2> scrollShown_;  // the scroll position each view answered last pass
    std::vector<int> scrollIds_;
};

}  // namespace cadence
