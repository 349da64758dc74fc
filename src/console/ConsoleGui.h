#pragma once
// The immediate-mode GUI the developer console draws through. Every pass the console calls these in
// drawing order; the desktop front-end answers them with Dear ImGui, and the headless implementation
// below records the calls and plays back scripted clicks, typing and drags so tests can drive the
// console exactly as a developer would.
//
// Rectangles are screen pixels with the origin at the top left (y grows downwards). Inside a window,
// rectangles are relative to the window's top-left corner. "Layout" calls have no rectangle of their
// own: they flow top to bottom (or left to right inside a horizontal group) in the enclosing area,
// scroll view or window.
#include "platform/Math.h"

#include <deque>
#include <string>
#include <vector>

namespace engine {
template <class T> class FieldList;
}

struct ConsoleRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ConsoleRect&) const = default;
    // Content sets the closed box's rectangle as {"x": .., "y": .., "width": .., "height": ..}.
    static void DeclareFields(engine::FieldList<ConsoleRect>& f);
};

// Text placement inside a label.
enum class ConsoleTextAnchor { UpperLeft, MiddleCenter };

// How a label or text area looks. The console makes one for its frame-rate label on first draw.
struct ConsoleGuiStyle {
    engine::Color textColor{1, 1, 1, 1};
    ConsoleTextAnchor alignment = ConsoleTextAnchor::UpperLeft;
    bool drawBackground = true;  // text areas of the log list are drawn without their background
};

class ConsoleGui {
public:
    virtual ~ConsoleGui() = default;

    // The tint applied to everything drawn from now on (white = untinted).
    engine::Color color() const { return color_; }
    void SetColor(const engine::Color& c) { color_ = c; }
    // Whether controls react to input (disabled controls draw greyed out and never report clicks).
    bool enabled() const { return enabled_; }
    void SetEnabled(bool e) { enabled_ = e; }

    // A window; everything until EndWindow is drawn in it. EndWindow answers the window's rectangle
    // after this pass (moved when the window was dragged).
    virtual void BeginWindow(int id, const ConsoleRect& rect, const std::string& title) = 0;
    // Lets the current window be dragged by any point of it.
    virtual void DragWindow() = 0;
    virtual ConsoleRect EndWindow() = 0;

    // Controls at a rectangle.
    virtual void Box(const ConsoleRect& rect, const std::string& text = {}) = 0;
    virtual void Label(const ConsoleRect& rect, const std::string& text, const ConsoleGuiStyle* style = nullptr) = 0;
    virtual bool Button(const ConsoleRect& rect, const std::string& text) = 0;
    // Editable text; answers the text after this pass's editing.
    virtual std::string TextField(const ConsoleRect& rect, const std::string& text) = 0;
    virtual std::string TextArea(const ConsoleRect& rect, const std::string& text) = 0;

    // Layout groups.
    virtual void BeginArea(const ConsoleRect& rect) = 0;
    virtual void EndArea() = 0;
    virtual void BeginHorizontal() = 0;
    virtual void EndHorizontal() = 0;
    virtual void BeginVertical() = 0;
    virtual void EndVertical() = 0;
    virtual void FlexibleSpace() = 0;
    // A scroll view over the rectangle (or, without one, filling the enclosing layout); answers the
    // scroll position after this pass.
    virtual engine::Vector2 BeginScrollView(const ConsoleRect* rect, const engine::Vector2& position) = 0;
    virtual void EndScrollView() = 0;

    // Controls in the current layout.
    virtual void LayoutLabel(const std::string& text, const ConsoleGuiStyle* style = nullptr) = 0;
    virtual bool LayoutButton(const std::string& text) = 0;
    // Read-only selectable text (the log list); the style gives its colour and background.
    virtual void LayoutTextArea(const std::string& text, const ConsoleGuiStyle* style = nullptr) = 0;
    // One of several choices in a row; answers the chosen index (the current one when nothing was clicked).
    virtual int LayoutSelectionGrid(int selected, const std::vector<std::string>& choices, int columns) = 0;

protected:
    // The state every way of drawing shares: the tint and whether controls react.
    engine::Color color_{1, 1, 1, 1};
    bool enabled_ = true;
};

// One recorded call of a headless pass.
struct ConsoleGuiCall {
    std::string kind;   // "BeginWindow", "Box", "Label", "Button", "TextField", "LayoutButton", ...
    ConsoleRect rect;   // zero for layout calls
    std::string text;   // label, button text, window title, edited text
    engine::Color color;  // the tint (or the style's text colour) in effect
    int windowId = -1;  // the window it was drawn in, -1 outside every window
    bool enabled = true;
};

// Records every call of the current pass and answers scripted input. A scripted click is consumed by
// the first button drawn (in any later pass) with that text; scripted typing by the next editable
// text; a scripted drag moves the next window that allows dragging.
class HeadlessConsoleGui : public ConsoleGui {
public:
    // Starts a new pass: forgets the previous pass's calls.
    void BeginPass();
    const std::vector<ConsoleGuiCall>& calls() const { return calls_; }
    // The first call of this pass of that kind (and text, when given), or nullptr.
    const ConsoleGuiCall* Find(const std::string& kind, const std::string& text = {}) const;
    std::vector<const ConsoleGuiCall*> FindAll(const std::string& kind) const;
    // Every button of this pass (rectangle or layout), in drawing order.
    std::vector<std::string> Buttons() const;

    void ClickButton(const std::string& text) { clicks_.push_back(text); }
    void TypeText(const std::string& text) { typing_.push_back(text); }
    void DragBy(engine::Vector2 delta) { drags_.push_back(delta); }
    void ChooseGrid(int index) { gridChoices_.push_back(index); }
    bool pendingInput() const { return !clicks_.empty() || !typing_.empty() || !drags_.empty() || !gridChoices_.empty(); }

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

    // Unbalanced Begin/End pairs of this pass (a drawing fault); 0 when every group was closed.
    int openGroups() const { return depth_; }

private:
    void Record(const std::string& kind, const ConsoleRect& rect, const std::string& text, const engine::Color* tint = nullptr);
    bool TakeClick(const std::string& text);
    std::string TakeTyping(const std::string& current);

    std::vector<ConsoleGuiCall> calls_;
    std::deque<std::string> clicks_, typing_;
    std::deque<engine::Vector2> drags_;
    std::deque<int> gridChoices_;
    int window_ = -1;
    ConsoleRect windowRect_;
    int depth_ = 0;
};
