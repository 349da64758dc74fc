#include "platform/Input.h"

#include "platform/InputFile.h"

#include "platform/Log.h"
#include "platform/Time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace engine {
namespace {

// Built from the same list as the key codes, so a name's index is its code's value. The assert
// below catches a table whose length differs from the enum's count.
constexpr const char* kKeyNames[] = {
#define CADENCE_KEY_NAME(name) #name,
    CADENCE_KEY_CODES(CADENCE_KEY_NAME)
#undef CADENCE_KEY_NAME
};
static_assert(std::size(kKeyNames) == static_cast<size_t>(KeyCode::Count));

constexpr const char* kPadNames[] = {
#define CADENCE_PAD_NAME(name) #name,
    CADENCE_PAD_BUTTONS(CADENCE_PAD_NAME)
#undef CADENCE_PAD_NAME
};
static_assert(std::size(kPadNames) == static_cast<size_t>(PadButton::Count));

struct InputGlobals {
    InputFrame previous;
    InputFrame current;
    std::shared_ptr<InputSource> source;
    std::shared_ptr<InputRecorder> recorder;
    bool windowFocus = true;
    // The gamepad went away in this frame, in the frame before.
    bool unpluggedNow = false, unpluggedBefore = false;
    double polledAt = 0;  // Time's realtime clock when this frame's input was read
};

InputGlobals& G() {
    static InputGlobals g;
    return g;
}

using Json = nlohmann::ordered_json;

// A float as its shortest decimal (0.012, not 0.012000000104308128): it reads back as the same float.
Json ShortFloat(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    double d = v;
    std::from_chars(buf, r.ptr, d);
    return d;
}

// Pixel positions are whole numbers from every real source; write them as such so recordings read well.
Json Coordinate(float v) {
    // Writes 12.0 as 12 and keeps 12.5 as it is. The bound keeps the cast within range, and NaN
    // fails the comparison and so is not cast.
    if (std::nearbyint(v) == v && std::fabs(v) < 1e9f) return static_cast<long long>(v);
    return v;
}

// Whether `key` is held in `f`, by the keyboard or by the gamepad standing in for it.
bool Held(const InputFrame& f, bool unplugged, KeyCode key) {
    if (f.keys.count(key)) return true;
    const auto pad = [&f](PadButton b) { return f.pad.count(b) != 0; };
    switch (key) {
        case KeyCode::LeftArrow: return pad(PadButton::DpadLeft) || f.stickX < -kStickDeadZone;
        case KeyCode::RightArrow: return pad(PadButton::DpadRight) || f.stickX > kStickDeadZone;
        case KeyCode::UpArrow: return pad(PadButton::DpadUp) || f.stickY > kStickDeadZone;
        case KeyCode::DownArrow: return pad(PadButton::DpadDown) || f.stickY < -kStickDeadZone;
        case KeyCode::Return: return pad(PadButton::A);
        case KeyCode::Escape: return pad(PadButton::B);
        case KeyCode::P: return pad(PadButton::Start) || unplugged;
        default: return false;
    }
}

}  // namespace

PadButton PadButtonFromName(std::string_view name) {
    for (size_t i = 0; i < std::size(kPadNames); ++i)
        if (name == kPadNames[i]) return static_cast<PadButton>(i);
    return PadButton::Count;
}

const char* PadButtonName(PadButton button) {
    auto i = static_cast<size_t>(button);
    return i < std::size(kPadNames) ? kPadNames[i] : "None";
}

KeyCode KeyCodeFromName(std::string_view name) {
    for (size_t i = 0; i < std::size(kKeyNames); ++i)
        if (name == kKeyNames[i]) return static_cast<KeyCode>(i);
    return KeyCode::None;
}

const char* KeyCodeName(KeyCode code) {
    auto i = static_cast<size_t>(code);
    return i < std::size(kKeyNames) ? kKeyNames[i] : "None";
}

// ---- Input ----

void Input::BeginFrame(int frameIndex) {
    auto& g = G();
    g.previous = g.current;
    InputFrame next = g.current;
    next.focused = g.windowFocus;
    next.wheel = 0;
    next.pointerDownLead = 0;
    next.keyDownLead.clear();
    g.polledAt = Time::realtimeSinceStartupAsDouble();
    if (g.source) g.source->Poll(next, frameIndex);
    g.current = std::move(next);
    g.unpluggedBefore = g.unpluggedNow;
    g.unpluggedNow = g.previous.padConnected && !g.current.padConnected;
    if (g.recorder) g.recorder->Record(frameIndex, g.current);
}

void Input::SetWindowFocus(bool focused) { G().windowFocus = focused; }
void Input::SetSource(std::shared_ptr<InputSource> source) { G().source = std::move(source); }
std::shared_ptr<InputSource> Input::source() { return G().source; }
void Input::SetRecorder(std::shared_ptr<InputRecorder> recorder) { G().recorder = std::move(recorder); }

void Input::Reset() {
    auto& g = G();
    g.previous = {};
    g.current = {};
    g.source.reset();
    g.recorder.reset();
    g.windowFocus = true;
    g.unpluggedNow = g.unpluggedBefore = false;
}

void Input::SetStateForTest(const InputFrame& previous, const InputFrame& current) {
    G().previous = previous;
    G().current = current;
    G().unpluggedBefore = false;
    G().unpluggedNow = previous.padConnected && !current.padConnected;
}

const InputFrame& Input::current() { return G().current; }
const InputFrame& Input::previous() { return G().previous; }

bool Input::GetMouseButtonDown(int button) {
    // True for the one frame in which the pointer goes from up to down. There is a single pointer,
    // so a button other than 0 reports false.
    return button == 0 && G().current.pointerHeld && !G().previous.pointerHeld;
}
bool Input::GetMouseButton(int button) { return button == 0 && G().current.pointerHeld; }
bool Input::GetMouseButtonUp(int button) {
    return button == 0 && !G().current.pointerHeld && G().previous.pointerHeld;
}
glm::vec3 Input::mousePosition() { return {G().current.pointer.x, G().current.pointer.y, 0.0f}; }

bool Input::GetKeyDown(KeyCode key) {
    const auto& g = G();
    return Held(g.current, g.unpluggedNow, key) && !Held(g.previous, g.unpluggedBefore, key);
}
bool Input::GetKey(KeyCode key) { return Held(G().current, G().unpluggedNow, key); }
bool Input::GetKeyUp(KeyCode key) {
    const auto& g = G();
    return !Held(g.current, g.unpluggedNow, key) && Held(g.previous, g.unpluggedBefore, key);
}
float Input::mouseScrollDelta() { return G().current.wheel; }

double Input::SecondsSincePointerDown() {
    if (!GetMouseButtonDown(0)) return 0;
    return std::max(0.0, Time::realtimeSinceStartupAsDouble() - G().polledAt) + double(G().current.pointerDownLead);
}

double Input::SecondsSinceKeyDown(KeyCode key) {
    if (!GetKeyDown(key)) return 0;
    const auto& leads = G().current.keyDownLead;
    const auto it = leads.find(key);
    return std::max(0.0, Time::realtimeSinceStartupAsDouble() - G().polledAt) + (it == leads.end() ? 0.0 : double(it->second));
}
int Input::touchCount() { return G().current.pointerHeld ? 1 : 0; }

// ---- ScriptedInputSource ----

bool ScriptedInputSource::Load(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadFileLimited(path, limits::kInputScript, "an input file", text, error)) {
        error = "the input file " + error;
        return false;
    }
    return LoadFromString(text, path, error);
}

bool ScriptedInputSource::LoadFromString(const std::string& text, const std::string& name, std::string& error) {
    std::vector<Change> changes;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        error = name + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;

        Json j;
        try {
            j = Json::parse(line);
        } catch (const Json::exception& e) {  // parse errors, and numbers too large to hold (1e400)
            return fail(std::string("not valid JSON: ") + e.what());
        }
        if (!j.is_object()) return fail("expected a JSON object, found " + std::string(j.type_name()));

        Change c;
        bool haveFrame = false;
        for (auto& [key, value] : j.items()) {
            if (key == "frame") {
                if (!value.is_number_integer()) return fail("\"frame\" must be a whole number");
                bool tooLarge = value.is_number_unsigned() && value.get<unsigned long long>() > 0x7fffffffULL;
                long long v = tooLarge ? -1 : value.get<long long>();
                if (v < 0 || v > std::numeric_limits<int>::max())
                    return fail("\"frame\" must be between 0 and " + std::to_string(std::numeric_limits<int>::max()));
                c.frame = static_cast<int>(v);
                haveFrame = true;
            } else if (key == "pointer") {
                if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
                    return fail("\"pointer\" must be [x, y] in pixels");
                double x = value[0].get<double>(), y = value[1].get<double>();
                if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
                    return fail("\"pointer\" coordinates are out of range");
                c.setPointer = true;
                c.pointer = {static_cast<float>(x), static_cast<float>(y)};
            } else if (key == "held") {
                if (!value.is_boolean()) return fail("\"held\" must be true or false");
                c.setHeld = true;
                c.held = value.get<bool>();
            } else if (key == "keys") {
                if (!value.is_array()) return fail("\"keys\" must be a list of key names");
                c.setKeys = true;
                for (auto& k : value) {
                    if (!k.is_string()) return fail("\"keys\" must be a list of key names");
                    KeyCode code = KeyCodeFromName(k.get<std::string>());
                    if (code == KeyCode::None) return fail("unknown key name \"" + k.get<std::string>() + "\"");
                    c.keys.insert(code);
                }
            } else if (key == "wheel") {
                if (!value.is_number() || !std::isfinite(value.get<double>()) || std::fabs(value.get<double>()) > 1e6)
                    return fail("\"wheel\" must be a number of notches");
                c.setWheel = true;
                c.wheel = static_cast<float>(value.get<double>());
            } else if (key == "focus") {
                if (!value.is_boolean()) return fail("\"focus\" must be true or false");
                c.setFocus = true;
                c.focused = value.get<bool>();
            } else if (key == "pad") {
                if (!value.is_array()) return fail("\"pad\" must be a list of gamepad button names");
                c.setPad = true;
                for (auto& b : value) {
                    if (!b.is_string()) return fail("\"pad\" must be a list of gamepad button names");
                    const PadButton button = PadButtonFromName(b.get<std::string>());
                    if (button == PadButton::Count) return fail("unknown gamepad button \"" + b.get<std::string>() + "\"");
                    c.pad.insert(button);
                }
            } else if (key == "stick") {
                if (!value.is_number() || !(std::fabs(value.get<double>()) <= 1))
                    return fail("\"stick\" must be a number from -1 to 1");
                c.setStick = true;
                c.stickX = static_cast<float>(value.get<double>());
            } else if (key == "stickY") {
                if (!value.is_number() || !(std::fabs(value.get<double>()) <= 1))
                    return fail("\"stickY\" must be a number from -1 to 1");
                c.setStickY = true;
                c.stickY = static_cast<float>(value.get<double>());
            } else if (key == "padConnected") {
                if (!value.is_boolean()) return fail("\"padConnected\" must be true or false");
                c.setPadConnected = true;
                c.padConnected = value.get<bool>();
            } else if (key == "lead") {
                if (!value.is_object()) return fail("\"lead\" must map \"pointer\" or key names to seconds");
                c.setLead = true;
                for (auto& [what, seconds] : value.items()) {
                    // A press is read at most a few frames after it came; more is no time but a fault.
                    if (!seconds.is_number() || !(seconds.get<double>() >= 0 && seconds.get<double>() <= 10))
                        return fail("\"lead\" of \"" + what + "\" must be from 0 to 10 seconds");
                    const float lead = static_cast<float>(seconds.get<double>());
                    if (what == "pointer") {
                        c.pointerLead = lead;
                        continue;
                    }
                    const KeyCode code = KeyCodeFromName(what);
                    if (code == KeyCode::None) return fail("unknown key name \"" + what + "\" in \"lead\"");
                    c.keyLead[code] = lead;
                }
            } else {
                // A misspelt member would otherwise silently do nothing and the replay would differ.
                return fail("unknown member \"" + key +
                            "\" (expected frame, pointer, held, keys, focus, wheel, pad, stick, stickY, padConnected, lead)");
            }
        }
        if (!haveFrame) return fail("missing \"frame\"");
        if (!changes.empty() && c.frame < changes.back().frame)
            return fail("frame " + std::to_string(c.frame) + " comes after frame " +
                        std::to_string(changes.back().frame) + "; lines must be in frame order");
        changes.push_back(std::move(c));
    }
    changes_ = std::move(changes);
    cursor_ = 0;
    state_ = {};
    return true;
}

void ScriptedInputSource::Poll(InputFrame& next, int frameIndex) {
    while (cursor_ < changes_.size() && changes_[cursor_].frame <= frameIndex) {
        const Change& c = changes_[cursor_++];
        if (c.setPointer) state_.pointer = c.pointer;
        if (c.setHeld) state_.pointerHeld = c.held;
        if (c.setKeys) state_.keys = c.keys;
        if (c.setFocus) state_.focused = c.focused;
        if (c.setWheel) state_.wheel = c.wheel;
        if (c.setPad) state_.pad = c.pad;
        if (c.setStick) state_.stickX = c.stickX;
        if (c.setStickY) state_.stickY = c.stickY;
        if (c.setPadConnected) state_.padConnected = c.padConnected;
        if (c.setLead) {
            state_.pointerDownLead = c.pointerLead;
            state_.keyDownLead = c.keyLead;
        }
    }
    next = state_;
}

int ScriptedInputSource::lastFrame() const { return changes_.empty() ? -1 : changes_.back().frame; }

// ---- InputRecorder ----

InputRecorder::~InputRecorder() { Close(); }

bool InputRecorder::Open(const std::string& path, std::string& error) {
    // Finishes an earlier recording first, so its file is not left open when file_ is replaced.
    Close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = path + ": cannot write the input recording: " + std::strerror(errno);
        return false;
    }
    path_ = path;
    last_ = {};
    writeFailed_ = false;
    failure_.clear();
    return true;
}

bool InputRecorder::Close(std::string* error) {
    // fclose writes out what is still buffered, so a full disk may first show here. An earlier
    // write failure is kept as the message, and calling Close again reports the same result.
    if (file_ && std::fclose(file_) != 0 && !writeFailed_) {
        writeFailed_ = true;
        failure_ = path_ + ": cannot write the input recording: " + std::strerror(errno);
    }
    file_ = nullptr;
    if (error) *error = failure_;
    return !writeFailed_;
}

std::string InputRecorder::Line(int frameIndex, const InputFrame& before, const InputFrame& after) {
    if (before == after) return {};
    Json j;
    j["frame"] = frameIndex;
    if (after.pointer != before.pointer) j["pointer"] = Json::array({Coordinate(after.pointer.x), Coordinate(after.pointer.y)});
    if (after.pointerHeld != before.pointerHeld) j["held"] = after.pointerHeld;
    if (after.keys != before.keys) {
        Json keys = Json::array();
        for (KeyCode k : after.keys) keys.push_back(KeyCodeName(k));
        j["keys"] = std::move(keys);
    }
    if (after.focused != before.focused) j["focus"] = after.focused;
    if (after.wheel != before.wheel) j["wheel"] = Coordinate(after.wheel);
    if (after.pad != before.pad) {
        Json pad = Json::array();
        for (PadButton b : after.pad) pad.push_back(PadButtonName(b));
        j["pad"] = std::move(pad);
    }
    if (after.stickX != before.stickX) j["stick"] = after.stickX;
    if (after.stickY != before.stickY) j["stickY"] = after.stickY;
    if (after.padConnected != before.padConnected) j["padConnected"] = after.padConnected;
    if (after.pointerDownLead != before.pointerDownLead || after.keyDownLead != before.keyDownLead) {
        Json lead = Json::object();
        if (after.pointerDownLead != 0) lead["pointer"] = ShortFloat(after.pointerDownLead);
        for (const auto& [k, seconds] : after.keyDownLead) lead[KeyCodeName(k)] = ShortFloat(seconds);
        j["lead"] = std::move(lead);
    }
    return j.dump();
}

void InputRecorder::Record(int frameIndex, const InputFrame& state) {
    std::string line = Line(frameIndex, last_, state);
    // Advances even when nothing is written, so the next line holds the difference from this
    // frame.
    last_ = state;
    if (line.empty() || !file_) return;
    line += '\n';
    // Flushed per line, so the lines so far have left the program's buffer if it stops abruptly.
    // Later lines are still tried after a failure, as the flag is tested last and just limits the
    // reporting.
    if ((std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) &&
        !writeFailed_) {
        writeFailed_ = true;  // say it once, not every frame
        failure_ = path_ + ": cannot write the input recording: " + std::strerror(errno);
        Debug::LogError("Input: " + failure_);
    }
}

}  // namespace engine
