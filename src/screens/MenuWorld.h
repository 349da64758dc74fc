#pragma once
// The world behind the song list: a stretch of one world's road and scenery with a camera drifting
// slowly along it, its lights pulsing to what the list plays (the menu's music, or the picked card's
// preview). Drawn by the same renderer as a level; the list is a column over it and the world shows at
// its sides.
//
// Only while a window draws the world (engine::Camera::picturesDrawn): a headless run has no picture,
// so it builds nothing and costs nothing, and nothing of it writes a trace line in any run. It lives in
// the start-up scene and goes with it when a level loads.
#include "platform/GameObject.h"

#include <string>
#include <vector>

class MenuWorld : public engine::Component {
public:
    std::string scenery = "Prefabs/Envi/LoopEnvi";  // one piece of the world's scenery, laid end to end
    float pieceLength = 93;                         // how long a piece is (the course's own spacing)
    int pieces = 4;                                 // laid ahead of the camera, the passed one moved to the front
    float driftSpeed = 2.2f;                        // metres a second along the road
    std::string musicLevel = "OdeToJoy";            // the level whose song the menu's music is cut from
    engine::Color sky{0.525f, 0.737f, 0.922f, 1};

    void Start() override;
    void Update() override;

    // The beat's light at `songSeconds` of a song whose beats start at `firstBeat`, `bpm` a minute: the
    // light on each beat, falling away until the next (as in a game). 0 before the first beat.
    static float BeatLightAt(double songSeconds, double firstBeat, double bpm);

    static void DeclareFields(engine::FieldList<MenuWorld>& f);

private:
    void Build();
    float MusicLight();
    void Place(float seconds);

    bool built_ = false;
    engine::Ref<engine::GameObject> camera_;
    std::vector<engine::Ref<engine::Transform>> pieces_;
    engine::Ref<engine::Transform> road_;
    float travelled_ = 0;
    double loopSeenAt_ = -1;  // when the menu's music was first heard looping (unscaled seconds)
};
