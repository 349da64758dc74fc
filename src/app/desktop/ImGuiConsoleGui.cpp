/*
 * Answers the console's immediate-mode calls with Dear ImGui. BeginPass resets the state of a
 * pass; then come windows whose controls sit either at a rectangle inside the window or in a flow
 * of nested groups, and EndWindow hands back the window's rectangle. Flow controls ask
 * BeforeLayoutItem, which reads the innermost entry of `groups_`, whether they go beside the
 * previous one or below it. Control ids are handed out in call order, so ImGui can tie a control
 * to its state of the last pass only while the calls keep their order.
 */
#include "app/desktop/ImGuiConsoleGui.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

namespace cadence {

namespace {

ImVec4 ToImVec(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

// Ids restart at 0 so that the nth control gets the id it had last pass. `scrollShown_` is kept,
// because BeginScrollView compares the new pass with the old one through it.
void ImGuiConsoleGui::BeginPass(float originX, float originY) {
    originX_ = originX;
    originY_ = originY;
    nextId_ = 0;
    groups_.clear();
    scrollIds_.clear();
    color_ = {1, 1, 1, 1};
    enabled_ = true;
    inWindow_ = false;
}

unsigned ImGuiConsoleGui::TextColor(const ConsoleGuiStyle* style) const {
    engine::Color c = style ? style->textColor : engine::Color{1, 1, 1, 1};
    c = {c.r * color_.r, c.g * color_.g, c.b * color_.b, c.a * color_.a};
    return ImGui::GetColorU32(ToImVec(c));
}

// The flag remembers whether BeginDisabled was called, so that the matching end pops exactly what
// was pushed. It is a single flag, so these pairs must not be nested.
void ImGuiConsoleGui::BeginDisabledIfNeeded() {
    disabledPushed_ = !enabled_;
    if (disabledPushed_) ImGui::BeginDisabled();
}

void ImGuiConsoleGui::EndDisabledIfNeeded() {
    if (disabledPushed_) ImGui::EndDisabled();
    disabledPushed_ = false;
}

// The first item of a horizontal group gets no SameLine, which would put it beside whatever came
// before it. Outside any group ImGui's own downward flow applies.
void ImGuiConsoleGui::BeforeLayoutItem() {
    if (groups_.empty()) return;
    Group& g = groups_.back();
    if (g.horizontal && g.items > 0) ImGui::SameLine();
    ++g.items;
}

void ImGuiConsoleGui::BeginWindow(int id, const ConsoleRect& rect, const std::string& title) {
    windowRect_ = rect;
    dragAllowed_ = false;
    // We place the window every pass from the console's own rectangle; dragging moves that rectangle.
    ImGui::SetNextWindowPos({originX_ + rect.x, originY_ + rect.y}, ImGuiCond_Always);
    // ImGui reads a size of 0 as "fit to the content", so an empty rectangle is raised to one
    // pixel.
    ImGui::SetNextWindowSize({std::max(rect.width, 1.0f), std::max(rect.height, 1.0f)}, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.75f * color_.a);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
    if (title.empty()) flags |= ImGuiWindowFlags_NoTitleBar;
    // ImGui takes the window's identity only from "###" onwards, so a title may change without the
    // window losing its state: title "Log" with id 3 gives "Log###console3".
    const std::string name = (title.empty() ? std::string(" ") : title) + "###console" + std::to_string(id);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {2, 2});
    ImGui::Begin(name.c_str(), nullptr, flags);
    ImGui::PopStyleVar();
    inWindow_ = true;
    groups_.clear();
}

// Movement is added to `windowRect_`, not to the ImGui window, so it shows only when the caller
// passes the rectangle from EndWindow to its next BeginWindow.
void ImGuiConsoleGui::DragWindow() {
    dragAllowed_ = true;
    if (ImGui::IsWindowHovered() && !ImGui::IsAnyItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 1.0f)) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        windowRect_.x += d.x;
        windowRect_.y += d.y;
    }
}

// ImGui wants End after each Begin, whatever Begin returned; the flag keeps an unmatched call from
// closing a window that is not ours.
ConsoleRect ImGuiConsoleGui::EndWindow() {
    if (inWindow_) ImGui::End();
    inWindow_ = false;
    groups_.clear();
    return windowRect_;
}

void ImGuiConsoleGui::Box(const ConsoleRect& rect, const std::string& text) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The draw list works in absolute coordinates while the rectangle is relative to the window,
    // hence the added window position. Drawing this way takes no room in the layout and no input.
    const ImVec2 origin = ImGui::GetWindowPos();
    const ImVec2 a{origin.x + rect.x, origin.y + rect.y}, b{a.x + rect.width, a.y + rect.height};
    dl->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(0.1f, 0.1f, 0.12f, 0.7f * color_.a)), 4.0f);
    dl->AddRect(a, b, ImGui::GetColorU32(ImVec4(0.6f, 0.6f, 0.65f, 0.8f * color_.a)), 4.0f);
    if (!text.empty()) {
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        dl->AddText({a.x + (rect.width - size.x) * 0.5f, a.y + 2}, TextColor(nullptr), text.c_str());
    }
}

void ImGuiConsoleGui::Label(const ConsoleRect& rect, const std::string& text, const ConsoleGuiStyle* style) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetWindowPos();
    const ImVec2 a{origin.x + rect.x, origin.y + rect.y}, b{a.x + rect.width, a.y + rect.height};
    ImVec2 at = a;
    if (style && style->alignment == ConsoleTextAnchor::MiddleCenter) {
        // Measured with the same wrap width as the drawing below, so text that breaks into several
        // lines is centred by its full height.
        const ImVec2 size = ImGui::CalcTextSize(text.c_str(), nullptr, false, rect.width);
        at = {a.x + (rect.width - size.x) * 0.5f, a.y + (rect.height - size.y) * 0.5f};
    }
    dl->PushClipRect(a, b, true);
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, TextColor(style), text.c_str(), nullptr, rect.width);
    dl->PopClipRect();
}

// The cursor is set relative to the window. The pushed id keeps two buttons with the same text
// apart.
bool ImGuiConsoleGui::Button(const ConsoleRect& rect, const std::string& text) {
    ImGui::SetCursorPos({rect.x, rect.y});
    ImGui::PushID(nextId_++);
    BeginDisabledIfNeeded();
    const bool clicked = ImGui::Button(text.c_str(), {rect.width, rect.height});
    EndDisabledIfNeeded();
    ImGui::PopID();
    return clicked && enabled_;
}

// ImGui edits a copy and the caller gets it back, so the caller must store the result and pass it
// in next pass, or the typing is lost. While disabled the input text comes back unchanged.
std::string ImGuiConsoleGui::TextField(const ConsoleRect& rect, const std::string& text) {
    std::string edited = text;
    ImGui::SetCursorPos({rect.x, rect.y});
    ImGui::PushID(nextId_++);
    BeginDisabledIfNeeded();
    ImGui::SetNextItemWidth(rect.width);
    ImGui::InputText("##field", &edited);
    EndDisabledIfNeeded();
    ImGui::PopID();
    return enabled_ ? edited : text;
}

std::string ImGuiConsoleGui::TextArea(const ConsoleRect& rect, const std::string& text) {
    std::string edited = text;
    ImGui::SetCursorPos({rect.x, rect.y});
    ImGui::PushID(nextId_++);
    BeginDisabledIfNeeded();
    ImGui::InputTextMultiline("##area", &edited, {rect.width, std::max(rect.height, ImGui::GetFrameHeight())});
    EndDisabledIfNeeded();
    ImGui::PopID();
    return enabled_ ? edited : text;
}

// The child window has its own origin, so controls inside are placed from the area's corner. The
// vertical group pushed here shields them from a horizontal group outside.
void ImGuiConsoleGui::BeginArea(const ConsoleRect& rect) {
    ImGui::SetCursorPos({rect.x, rect.y});
    ImGui::PushID(nextId_++);
    ImGui::BeginChild("##area", {std::max(rect.width, 1.0f), std::max(rect.height, 1.0f)}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    groups_.push_back({false, 0});
}

void ImGuiConsoleGui::EndArea() {
    if (!groups_.empty()) groups_.pop_back();
    // The id was pushed on the parent window's stack, so the child has to end before PopID.
    ImGui::EndChild();
    ImGui::PopID();
}

void ImGuiConsoleGui::BeginHorizontal() {
    // Called before the push, so that the whole new group counts as one item of the group around
    // it.
    BeforeLayoutItem();
    ImGui::BeginGroup();
    groups_.push_back({true, 0});
}

void ImGuiConsoleGui::EndHorizontal() {
    if (!groups_.empty()) groups_.pop_back();
    ImGui::EndGroup();
}

void ImGuiConsoleGui::BeginVertical() {
    BeforeLayoutItem();
    ImGui::BeginGroup();
    groups_.push_back({false, 0});
}

void ImGuiConsoleGui::EndVertical() {
    if (!groups_.empty()) groups_.pop_back();
    ImGui::EndGroup();
}

void ImGuiConsoleGui::FlexibleSpace() {
    // ImGui lays out from the left; a flexible gap is a small fixed one here.
    if (!groups_.empty() && groups_.back().horizontal) {
        BeforeLayoutItem();
        ImGui::Dummy({8, 1});
    }
}

// Returns the position the console should keep. Without a rectangle the view is placed by the
// flow, and the zero size makes it fill the remaining room.
engine::Vector2 ImGuiConsoleGui::BeginScrollView(const ConsoleRect* rect, const engine::Vector2& position) {
    const int id = nextId_++;
    if (rect) ImGui::SetCursorPos({rect->x, rect->y});
    else BeforeLayoutItem();
    ImGui::PushID(id);
    ImGui::BeginChild("##scroll", rect ? ImVec2{rect->width, rect->height} : ImVec2{0, 0}, false,
                      ImGuiWindowFlags_HorizontalScrollbar);
    // The console may reset its position (a new filter or page): follow it when it differs from what we said.
    auto it = scrollShown_.find(id);
    // If the last pass answered (0, 120) and the console now passes (0, 0), the console moved it
    // and its value wins. If both are equal, ImGui's own scroll, moved by wheel or bar, is read
    // and returned.
    if (it == scrollShown_.end() || it->second != position) {
        ImGui::SetScrollX(position.x);
        ImGui::SetScrollY(position.y);
    }
    engine::Vector2 now{ImGui::GetScrollX(), ImGui::GetScrollY()};
    // ImGui applies SetScroll later, so the getters still give the old place here. `scrollShown_`
    // must not be written before this test, which needs last pass's value.
    if (it == scrollShown_.end() || it->second != position) now = position;
    scrollShown_[id] = now;
    scrollIds_.push_back(id);
    groups_.push_back({false, 0});
    return now;
}

void ImGuiConsoleGui::EndScrollView() {
    if (!groups_.empty()) groups_.pop_back();
    ImGui::EndChild();
    ImGui::PopID();
    if (!scrollIds_.empty()) scrollIds_.pop_back();
}

void ImGuiConsoleGui::LayoutLabel(const std::string& text, const ConsoleGuiStyle* style) {
    BeforeLayoutItem();
    ImGui::PushStyleColor(ImGuiCol_Text, TextColor(style));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
}

bool ImGuiConsoleGui::LayoutButton(const std::string& text) {
    BeforeLayoutItem();
    ImGui::PushID(nextId_++);
    BeginDisabledIfNeeded();
    const bool clicked = ImGui::Button(text.c_str());
    EndDisabledIfNeeded();
    ImGui::PopID();
    return clicked && enabled_;
}

void ImGuiConsoleGui::LayoutTextArea(const std::string& text, const ConsoleGuiStyle* style) {
    BeforeLayoutItem();
    ImGui::PushStyleColor(ImGuiCol_Text, TextColor(style));
    // Zero wraps at the right edge of the window's content.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Returns the index of the button clicked in this pass, or `selected` if there was none. The
// surrounding group makes the grid a single item for the outer flow.
int ImGuiConsoleGui::LayoutSelectionGrid(int selected, const std::vector<std::string>& choices, int columns) {
    BeforeLayoutItem();
    int chosen = selected;
    columns = std::max(columns, 1);
    ImGui::PushID(nextId_++);
    ImGui::BeginGroup();
    for (size_t i = 0; i < choices.size(); ++i) {
        // With 3 columns, items 0, 3 and 6 start a new row and the others continue one.
        if (i % size_t(columns) != 0) ImGui::SameLine();
        const bool isSelected = int(i) == selected;
        if (isSelected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        ImGui::PushID(int(i));
        BeginDisabledIfNeeded();
        if (ImGui::Button(choices[i].c_str()) && enabled_) chosen = int(i);
        EndDisabledIfNeeded();
        ImGui::PopID();
        if (isSelected) ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
    ImGui::PopID();
    return chosen;
}

}  // namespace cadence
