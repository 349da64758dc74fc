/*
 * Records each draw call of a console pass in a list and answers buttons, text fields, window
 * drags and selection grids from queues of scripted input. A pass starts with BeginPass, after
 * which the drawing calls append to the list through Record, and the queries read it back. The
 * tint, the enabled flag, the current window and the group depth are shared state that each call
 * reads or changes, so drawing order decides what is recorded. The input queues outlive a pass: an
 * entry stays until a matching control takes it.
 */
#include "console/ConsoleGui.h"

#include "platform/Serialize.h"

void ConsoleRect::DeclareFields(engine::FieldList<ConsoleRect>& f) {
    f("x", &ConsoleRect::x)("y", &ConsoleRect::y)("width", &ConsoleRect::width)("height", &ConsoleRect::height);
}

// Resets the tint and enabled flag too, so a pass that ended with controls disabled does not
// affect the next. Scripted input is left queued.
void HeadlessConsoleGui::BeginPass() {
    calls_.clear();
    color_ = {1, 1, 1, 1};
    enabled_ = true;
    window_ = -1;
    depth_ = 0;
}

// The pointer refers into the call list, so it is good only until the next recorded call or
// BeginPass. An empty text matches a call with whatever text.
const ConsoleGuiCall* HeadlessConsoleGui::Find(const std::string& kind, const std::string& text) const {
    for (const auto& c : calls_)
        if (c.kind == kind && (text.empty() || c.text == text)) return &c;
    return nullptr;
}

std::vector<const ConsoleGuiCall*> HeadlessConsoleGui::FindAll(const std::string& kind) const {
    std::vector<const ConsoleGuiCall*> out;
    for (const auto& c : calls_)
        if (c.kind == kind) out.push_back(&c);
    return out;
}

std::vector<std::string> HeadlessConsoleGui::Buttons() const {
    std::vector<std::string> out;
    for (const auto& c : calls_)
        if (c.kind == "Button" || c.kind == "LayoutButton") out.push_back(c.text);
    return out;
}

void HeadlessConsoleGui::Record(const std::string& kind, const ConsoleRect& rect, const std::string& text,
                                const engine::Color* tint) {
    // Tint, window and enabled flag are copied now, so later changes leave this entry as it was
    // drawn.
    calls_.push_back(ConsoleGuiCall{kind, rect, text, tint ? *tint : color_, window_, enabled_});
}

// Only the front click is compared, so clicks are played in the order queued: with "A" then "B"
// waiting, button B answers false until A has been drawn while enabled.
bool HeadlessConsoleGui::TakeClick(const std::string& text) {
    if (!enabled_ || clicks_.empty() || clicks_.front() != text) return false;
    clicks_.pop_front();
    return true;
}

// One queued entry replaces the whole text rather than adding to it.
std::string HeadlessConsoleGui::TakeTyping(const std::string& current) {
    if (!enabled_ || typing_.empty()) return current;
    std::string t = std::move(typing_.front());
    typing_.pop_front();
    return t;
}

void HeadlessConsoleGui::BeginWindow(int id, const ConsoleRect& rect, const std::string& title) {
    window_ = id;
    windowRect_ = rect;
    ++depth_;
    Record("BeginWindow", rect, title);
}

void HeadlessConsoleGui::DragWindow() {
    Record("DragWindow", {}, {});
    if (drags_.empty()) return;
    // One drag is used per call. A window at (10, 20) dragged by (5, -3) is returned by EndWindow
    // at (15, 17).
    windowRect_.x += drags_.front().x;
    windowRect_.y += drags_.front().y;
    drags_.pop_front();
}

ConsoleRect HeadlessConsoleGui::EndWindow() {
    // Recorded before the window id is cleared, so the closing call still belongs to its window.
    Record("EndWindow", windowRect_, {});
    window_ = -1;
    --depth_;
    return windowRect_;
}

void HeadlessConsoleGui::Box(const ConsoleRect& rect, const std::string& text) { Record("Box", rect, text); }

void HeadlessConsoleGui::Label(const ConsoleRect& rect, const std::string& text, const ConsoleGuiStyle* style) {
    Record("Label", rect, text, style ? &style->textColor : nullptr);
}

bool HeadlessConsoleGui::Button(const ConsoleRect& rect, const std::string& text) {
    Record("Button", rect, text);
    return TakeClick(text);
}

std::string HeadlessConsoleGui::TextField(const ConsoleRect& rect, const std::string& text) {
    // Typing is taken first so that the recorded text is the edited one.
    std::string edited = TakeTyping(text);
    Record("TextField", rect, edited);
    return edited;
}

std::string HeadlessConsoleGui::TextArea(const ConsoleRect& rect, const std::string& text) {
    std::string edited = TakeTyping(text);
    Record("TextArea", rect, edited);
    return edited;
}

void HeadlessConsoleGui::BeginArea(const ConsoleRect& rect) {
    ++depth_;
    Record("BeginArea", rect, {});
}
void HeadlessConsoleGui::EndArea() {
    --depth_;
    Record("EndArea", {}, {});
}
void HeadlessConsoleGui::BeginHorizontal() {
    ++depth_;
    Record("BeginHorizontal", {}, {});
}
void HeadlessConsoleGui::EndHorizontal() {
    --depth_;
    Record("EndHorizontal", {}, {});
}
void HeadlessConsoleGui::BeginVertical() {
    ++depth_;
    Record("BeginVertical", {}, {});
}
void HeadlessConsoleGui::EndVertical() {
    --depth_;
    Record("EndVertical", {}, {});
}
void HeadlessConsoleGui::FlexibleSpace() { Record("FlexibleSpace", {}, {}); }

engine::Vector2 HeadlessConsoleGui::BeginScrollView(const ConsoleRect* rect, const engine::Vector2& position) {
    ++depth_;
    Record("BeginScrollView", rect ? *rect : ConsoleRect{}, {});
    return position;
}
void HeadlessConsoleGui::EndScrollView() {
    --depth_;
    Record("EndScrollView", {}, {});
}

void HeadlessConsoleGui::LayoutLabel(const std::string& text, const ConsoleGuiStyle* style) {
    Record("LayoutLabel", {}, text, style ? &style->textColor : nullptr);
}

bool HeadlessConsoleGui::LayoutButton(const std::string& text) {
    Record("LayoutButton", {}, text);
    return TakeClick(text);
}

void HeadlessConsoleGui::LayoutTextArea(const std::string& text, const ConsoleGuiStyle* style) {
    Record("LayoutTextArea", {}, text, style ? &style->textColor : nullptr);
}

int HeadlessConsoleGui::LayoutSelectionGrid(int selected, const std::vector<std::string>& choices, int) {
    // Records the selection as it stood before the scripted choice is applied, or empty text when
    // the index is out of range.
    Record("LayoutSelectionGrid", {}, selected >= 0 && selected < static_cast<int>(choices.size()) ? choices[static_cast<size_t>(selected)] : std::string());
    if (!enabled_ || gridChoices_.empty()) return selected;
    int c = gridChoices_.front();
    gridChoices_.pop_front();
    // An out-of-range choice is used up without effect: with three choices, 5 keeps the current
    // selection.
    return (c >= 0 && c < static_cast<int>(choices.size())) ? c : selected;
}
