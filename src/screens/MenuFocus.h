#pragma once
// What the screens tell the interface's focus (engine::UIFocus): no focus while a game is being played
// (the arrows and the D-pad steer then), and on the song list the focus starts on the Play button of the
// first card that can be played.
namespace engine {
class GameObject;
}

namespace MenuFocus {
// Sets the focus's hooks; the interface's entry object calls it as it starts.
void Install();
// The song list's starting button, null when no card of the list can be played.
engine::GameObject* FirstPlayButton();
}  // namespace MenuFocus
