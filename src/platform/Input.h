#pragma once
// Pointer and keyboard input as the game sees it: "down this frame", "held", "up this frame".
//
// Every frame the loop calls Input::BeginFrame(frame). That keeps last frame's state, lets the current
// InputSource (SDL events, the autoplayer, a scripted file) write this frame's state, and hands it to the
// recorder when one is set. Edges are derived by comparing the two frames, so a source only ever says
// what is held, never what changed.
//
// The pointer is the finger: the primary mouse button or the first touch. Positions are in screen pixels
// with the origin at the bottom-left corner, like the phone engine.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

#define CADENCE_KEY_CODES(X)                                                                                  \
    X(None) X(Escape) X(Return) X(Space) X(Tab) X(Backspace) X(Delete) X(Insert) X(Home) X(End) X(PageUp)     \
    X(PageDown) X(LeftArrow) X(RightArrow) X(UpArrow) X(DownArrow) X(BackQuote) X(Minus) X(Equals)            \
    X(LeftShift) X(RightShift) X(LeftControl) X(RightControl) X(LeftAlt) X(RightAlt)                          \
    X(Alpha0) X(Alpha1) X(Alpha2) X(Alpha3) X(Alpha4) X(Alpha5) X(Alpha6) X(Alpha7) X(Alpha8) X(Alpha9)       \
    X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) X(K) X(L) X(M) X(N) X(O) X(P) X(Q) X(R) X(S) X(T) X(U) \
    X(V) X(W) X(X) X(Y) X(Z)                                                                                  \
    X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12)

enum class KeyCode : std::uint16_t {
#define CADENCE_KEY_ENUM(name) name,
    CADENCE_KEY_CODES(CADENCE_KEY_ENUM)
#undef CADENCE_KEY_ENUM
        Count
};

// A gamepad's buttons the game answers (SDL's game-controller layout: A is the bottom face button).
#define CADENCE_PAD_BUTTONS(X) X(A) X(B) X(Start) X(DpadUp) X(DpadDown) X(DpadLeft) X(DpadRight)

enum class PadButton : std::uint8_t {
#define CADENCE_PAD_ENUM(name) name,
    CADENCE_PAD_BUTTONS(CADENCE_PAD_ENUM)
#undef CADENCE_PAD_ENUM
        Count
};

// "Start" -> PadButton::Start; PadButton::Count for a name we do not know.
PadButton PadButtonFromName(std::string_view name);
const char* PadButtonName(PadButton button);

// How far the left stick must lean (of its full travel, -1..1) before it steers.
inline constexpr float kStickDeadZone = 0.35f;

// "End" -> KeyCode::End; KeyCode::None for a name we do not know (names are case-sensitive).
KeyCode KeyCodeFromName(std::string_view name);
// KeyCode::End -> "End".
const char* KeyCodeName(KeyCode code);

// Everything input knows about one frame.
struct InputFrame {
    bool pointerHeld = false;
    glm::vec2 pointer{0.0f, 0.0f};
    std::set<KeyCode> keys;  // held keys
    // The window has the keyboard and the player's attention. Losing it sends the game to the
    // background (OnApplicationPause), as a phone does with an app the player leaves.
    bool focused = true;
    // Mouse-wheel notches turned this frame (positive: away from the player, towards the list's top).
    // Unlike the rest it is not held: every frame starts at 0.
    float wheel = 0;
    // The gamepad: its held buttons, the left stick's sideways lean (-1 left .. 1 right), its lean
    // forward and back (-1 down .. 1 up; it walks the menus) and whether one is plugged in.
    std::set<PadButton> pad{};
    float stickX = 0;
    float stickY = 0;
    bool padConnected = false;
    // How long before this frame's input was read the presses it shows came (seconds, as the input
    // device dated them): the pointer's, and each key's. Like the wheel, not held: every frame starts
    // with none, and a press dated at the frame itself has none.
    float pointerDownLead = 0;
    std::map<KeyCode, float> keyDownLead{};
    bool operator==(const InputFrame&) const = default;
};

// Writes the state for frame `frameIndex` into `next`, which arrives holding last frame's state (so a
// source that only sees changes, like SDL events, just applies them).
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual void Poll(InputFrame& next, int frameIndex) = 0;
};

class InputRecorder;

class Input {
public:
    // Start of a frame: previous = current, then the source writes the new current; the recorder, if
    // any, sees the result.
    static void BeginFrame(int frameIndex);
    static void SetSource(std::shared_ptr<InputSource> source);
    static std::shared_ptr<InputSource> source();
    static void SetRecorder(std::shared_ptr<InputRecorder> recorder);
    // Back to nothing held, no source, no recorder.
    static void Reset();
    static void SetStateForTest(const InputFrame& previous, const InputFrame& current);
    static const InputFrame& current();
    static const InputFrame& previous();
    // What the front-end knows of the window's focus; sources that do not say otherwise keep it (a
    // recorded input file says it itself, so a replay pauses where the recording did).
    static void SetWindowFocus(bool focused);

    // Buttons: 0 is the pointer (primary button / first touch); other buttons are never held.
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static glm::vec3 mousePosition();
    // Keys as the game reads them, the gamepad's included: the D-pad and the left stick (past
    // kStickDeadZone) hold the arrow keys, A holds Return, B holds Escape (the back key) and Start holds
    // P (the pause key); a gamepad unplugged holds P for the frame it went, so a game pauses.
    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static int touchCount();
    // Wheel notches of this frame.
    static float mouseScrollDelta();
    // How long ago this frame's press of the pointer (of `key`) happened, in seconds on Time's realtime
    // clock: the time since this frame's input was read plus how long before that the device dated the
    // press. Something timed against a clock read now (the song as heard) subtracts it to date the
    // press itself. 0 with no press this frame.
    static double SecondsSincePointerDown();
    static double SecondsSinceKeyDown(KeyCode key);
};

// Replays an input file: JSON lines, one object per change, in non-decreasing frame order:
//   {"frame": 120, "pointer": [360, 400], "held": true}
//   {"frame": 300, "keys": ["End"]}
//   {"frame": 420, "focus": false}
// "pointer" sets the position, "held" the pointer's button, "keys" the full set of held keys, "focus"
// whether the window has the focus (true until a line says otherwise), "wheel" the wheel notches of
// each frame (a recording writes the 0 that follows a turn), "pad" the gamepad's held buttons
// (["A", "DpadLeft"]), "stick" the left stick's sideways lean (-1..1), "stickY" its lean up (1) or down
// (-1), "padConnected" whether one is plugged in,
// "lead" how long before the frame the presses it shows came ({"pointer": 0.004, "Space": 0.012},
// seconds; a recording writes the {} that follows); each holds
// from its frame on until a later line changes it. Blank lines are skipped.
class ScriptedInputSource : public InputSource {
public:
    // False with `error` = "FILE:LINE: what is wrong" on the first bad line (nothing is kept then).
    bool Load(const std::string& path, std::string& error);
    // Same, from text; `name` stands for the file in messages.
    bool LoadFromString(const std::string& text, const std::string& name, std::string& error);
    void Poll(InputFrame& next, int frameIndex) override;
    // Frame of the last line (-1 when empty), so a run can tell when the script is over.
    int lastFrame() const;

private:
    struct Change {
        int frame = 0;
        bool setPointer = false, setHeld = false, setKeys = false, setFocus = false, setWheel = false;
        bool setPad = false, setStick = false, setStickY = false, setPadConnected = false, setLead = false;
        float pointerLead = 0;
        std::map<KeyCode, float> keyLead;
        std::set<PadButton> pad;
        float stickX = 0, stickY = 0;
        bool padConnected = false;
        float wheel = 0;
        glm::vec2 pointer{0.0f, 0.0f};
        bool held = false;
        bool focused = true;
        std::set<KeyCode> keys;
    };
    std::vector<Change> changes_;
    size_t cursor_ = 0;
    InputFrame state_;
};

// Writes the states it is shown in the format ScriptedInputSource reads, one line per frame in which
// something changed, only the members that changed. Each line is flushed, so a run that dies keeps its
// recording up to the last frame.
class InputRecorder {
public:
    InputRecorder() = default;
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    bool Open(const std::string& path, std::string& error);
    // False, with the first failure in `error`, when any line could not be written or the file could
    // not be closed: the recording the user asked for is then incomplete.
    bool Close(std::string* error = nullptr);
    void Record(int frameIndex, const InputFrame& state);
    // The line Record would write for this change ("" when nothing changed); also used by Record.
    static std::string Line(int frameIndex, const InputFrame& before, const InputFrame& after);

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    InputFrame last_;
    bool writeFailed_ = false;
    std::string failure_;
};

}  // namespace engine
