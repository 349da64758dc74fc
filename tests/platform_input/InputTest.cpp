// Scripted input is how headless runs play: a replay must give exactly the edges a player's hand would,
// and a recording must replay as the run it came from.
#include "platform/Input.h"
#include "platform/Time.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using engine::Input;
using engine::InputFrame;
using engine::KeyCode;

namespace {

// Both the edge table and the recording test read this script, and both rely on its last line
// falling on frame 12.
const std::string kFixture = std::string(CADENCE_TEST_DIR) + "/drag_and_back.jsonl";

// A file that cannot be opened reads as an empty string, so it is the caller's comparison that
// reports it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the game can ask in one frame.
struct Seen {
    // On the frame of a press down and held are both true; on the frame of a release up is true
    // and held is already false.
    bool down, held, up;
    float x, y;
    bool escDown, esc, escUp, endDown;
    // Floats compare exactly here, which works because the script's coordinates are whole numbers
    // that a float holds without rounding.
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and prints both sides of a failed
// comparison with it. The three escape flags run together: frame 9, pressed just now, prints as
// "esc 110".
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{down " << s.down << " held " << s.held << " up " << s.up << " at " << s.x << "," << s.y
              << " esc " << s.escDown << s.esc << s.escUp << " endDown " << s.endDown << "}";
}

// Besides collecting the table's values, this checks on each observed frame what the table leaves
// out: the pointer has no depth, the left button counts as exactly one touch, and button 1 stays
// up. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
Seen Observe() {
    auto p = Input::mousePosition();
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(Input::touchCount(), Input::GetMouseButton(0) ? 1 : 0);
    EXPECT_FALSE(Input::GetMouseButton(1));
    return {Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0), p.x, p.y,
            Input::GetKeyDown(KeyCode::Escape), Input::GetKey(KeyCode::Escape), Input::GetKeyUp(KeyCode::Escape),
            Input::GetKeyDown(KeyCode::End)};
}

// Plays frames 0 to frames - 1 and returns the state after each one. Input's state is static, so
// it is reset at both ends to keep one run from leaking into the next.
std::vector<InputFrame> Replay(const std::string& path, int frames, const std::string& recordTo = "") {
    Input::Reset();
    auto source = std::make_shared<engine::ScriptedInputSource>();
    std::string error;
    EXPECT_TRUE(source->Load(path, error)) << error;
    Input::SetSource(source);
    if (!recordTo.empty()) {
        // The local pointer ends with this block, so the Reset below releases the recorder and the
        // file is complete before a caller reads it. It is installed before the first BeginFrame
        // so that frame 0 is recorded too.
        auto recorder = std::make_shared<engine::InputRecorder>();
        EXPECT_TRUE(recorder->Open(recordTo, error)) << error;
        Input::SetRecorder(recorder);
    }
    std::vector<InputFrame> states;
    for (int f = 0; f < frames; ++f) {
        Input::BeginFrame(f);
        states.push_back(Input::current());
    }
    Input::Reset();  // drops (and so closes) the recorder
    return states;
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::Reset();
        dir = tmp.str();
    }
    void TearDown() override { Input::Reset(); }
    testsupport::TempDir tmp{"cadence-input"};
    std::string dir;
};

// A line changes only what it mentions, and the rest carries over: the pointer set on frame 5
// still reads 420,410 on frame 10, long after the button went up on frame 7.
TEST_F(InputTest, ReplayGivesDownHeldAndUpOnTheRightFrames) {
    auto source = std::make_shared<engine::ScriptedInputSource>();
    std::string error;
    ASSERT_TRUE(source->Load(kFixture, error)) << error;
    EXPECT_EQ(source->lastFrame(), 12);
    Input::SetSource(source);

    //                 down   held   up     x    y    escDown esc   escUp  endDown
    const Seen expected[] = {
        /* 0 */ {false, false, false, 0, 0, false, false, false, false},
        /* 2 */ {false, false, false, 0, 0, false, false, false, false},
        /* 3 */ {true, true, false, 360, 400, false, false, false, false},
        /* 4 */ {false, true, false, 380, 400, false, false, false, false},
        /* 5 */ {false, true, false, 420, 410, false, false, false, false},
        /* 6 */ {false, true, false, 420, 410, false, false, false, false},
        /* 7 */ {false, false, true, 420, 410, false, false, false, false},
        /* 8 */ {false, false, false, 420, 410, false, false, false, false},
        /* 9 */ {false, false, false, 420, 410, true, true, false, false},
        /* 10 */ {false, false, false, 420, 410, false, true, false, true},
        /* 11 */ {true, true, false, 100, 900, false, false, true, false},
        /* 12 */ {false, false, true, 100, 900, false, false, false, false},
        /* 13 */ {false, false, false, 100, 900, false, false, false, false},
    };
    const int frames[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // f lives outside the loop, so each pass begins just the frames after the last one observed.
    // For i = 1 it passes over frame 1 and begins frame 2.
    int f = 0;
    for (size_t i = 0; i < std::size(frames); ++i) {
        // Frame 1 is never polled: a skipped frame must not lose the changes due in it.
        for (; f <= frames[i]; ++f)
            if (f != 1) Input::BeginFrame(f);
        EXPECT_EQ(Observe(), expected[i]) << "frame " << frames[i];
    }
}

TEST_F(InputTest, AJumpOverSeveralLinesAppliesThemAllInOrder) {
    engine::ScriptedInputSource source;
    std::string error;
    // Two lines may share a frame, and both CRLF endings and blank lines are accepted between
    // them.
    ASSERT_TRUE(source.LoadFromString("{\"frame\":2,\"keys\":[\"K\"],\"held\":true}\n"
                                      "{\"frame\":2,\"pointer\":[5,6]}\r\n"
                                      "\n"
                                      "{\"frame\":4,\"keys\":[\"F1\",\"BackQuote\"]}\n",
                                      "inline", error))
        << error;
    InputFrame next;
    source.Poll(next, 1);
    EXPECT_EQ(next, InputFrame{});
    // This poll passes frames 2 and 4 at once. The key list of frame 4 replaces that of frame 2,
    // so K is gone, while held and the pointer stay because frame 4 does not mention them.
    source.Poll(next, 9);
    EXPECT_EQ(next, (InputFrame{true, {5, 6}, {KeyCode::F1, KeyCode::BackQuote}}));
}

TEST_F(InputTest, ARecordingReadsBackAsTheRunItCameFrom) {
    // Sixteen frames run past the fixture's last line at 12, so all of it is recorded along with a
    // few quiet frames that must add nothing.
    const int frames = 16;
    auto original = Replay(kFixture, frames, dir + "/rec.jsonl");
    // The fixture is written with one line per change, so the recording is the same text.
    EXPECT_EQ(ReadFile(dir + "/rec.jsonl"), ReadFile(kFixture));
    EXPECT_EQ(Replay(dir + "/rec.jsonl", frames), original);

    // A script with redundant lines records as its minimal form and still replays the same run.
    std::ofstream(dir + "/noisy.jsonl") << "{\"frame\":0,\"held\":false,\"keys\":[]}\n"
                                           "{\"frame\":3,\"pointer\":[360.5,400],\"held\":true}\n"
                                           "{\"frame\":5,\"held\":true}\n"
                                           "{\"frame\":6,\"pointer\":[360.5,400],\"held\":false}\n";
    // The line for frame 0 states what already holds and the one for frame 5 repeats held, so
    // neither is recorded. Frame 6 repeats the pointer, so only its release is written.
    auto noisy = Replay(dir + "/noisy.jsonl", 8, dir + "/rec2.jsonl");
    EXPECT_EQ(ReadFile(dir + "/rec2.jsonl"),
              "{\"frame\":3,\"pointer\":[360.5,400],\"held\":true}\n{\"frame\":6,\"held\":false}\n");
    EXPECT_EQ(Replay(dir + "/rec2.jsonl", 8), noisy);
}

// The window's focus is part of the input: a recording keeps where it went and came back, and a replay
// says it again whatever the front-end thinks; other sources keep the front-end's word.
TEST_F(InputTest, FocusIsRecordedAndReplayed) {
    const std::string script = "{\"frame\":2,\"focus\":false}\n{\"frame\":5,\"focus\":true}\n";
    std::ofstream(dir + "/focus.jsonl") << script;
    // The front-end says the window has focus, so the false on frames 2 to 4 can come only from
    // the script.
    Input::SetWindowFocus(true);
    auto states = Replay(dir + "/focus.jsonl", 7, dir + "/rec.jsonl");
    std::vector<bool> focused;
    for (const auto& s : states) focused.push_back(s.focused);
    EXPECT_EQ(focused, (std::vector<bool>{true, true, false, false, false, true, true}));
    EXPECT_EQ(ReadFile(dir + "/rec.jsonl"), script);

    std::string error;
    engine::ScriptedInputSource bad;
    EXPECT_FALSE(bad.LoadFromString("{\"frame\":1,\"focus\":\"no\"}\n", "f.jsonl", error));
    EXPECT_EQ(error, "f.jsonl:1: \"focus\" must be true or false");

    // No source: the front-end's word holds.
    Input::Reset();
    Input::SetWindowFocus(false);
    Input::BeginFrame(0);
    EXPECT_FALSE(Input::current().focused);
    // Reset also forgets the front-end's last word: nobody sets the focus again, yet frame 1 reads
    // true.
    Input::Reset();
    Input::BeginFrame(1);
    EXPECT_TRUE(Input::current().focused);
}

TEST_F(InputTest, ABadLineIsReportedWithFileAndLineNumber) {
    // The second text is only the start of the expected message. Blank lines count in the
    // numbering, so in the last case the faulty line is number 3. Frames may repeat but must not
    // go backwards.
    const std::pair<std::string, std::string> cases[] = {
        {"{\"frame\":1}\n{\"frame\":2,", "script.jsonl:2: not valid JSON"},
        {"[1,2]", "script.jsonl:1: expected a JSON object, found array"},
        {"{\"pointer\":[1,2]}", "script.jsonl:1: missing \"frame\""},
        {"{\"frame\":-1}", "script.jsonl:1: \"frame\" must be between 0"},
        {"{\"frame\":99999999999}", "script.jsonl:1: \"frame\" must be between 0"},
        // A number too large for any type used to escape the reader as an exception and end the game.
        {"{\"frame\":1e400}", "script.jsonl:1: not valid JSON"},
        {"{\"frame\":1.5}", "script.jsonl:1: \"frame\" must be a whole number"},
        {"{\"frame\":1,\"pointer\":[1]}", "script.jsonl:1: \"pointer\" must be [x, y]"},
        {"{\"frame\":1,\"pointer\":[1,\"2\"]}", "script.jsonl:1: \"pointer\" must be [x, y]"},
        {"{\"frame\":1,\"pointer\":[1e300,2]}", "script.jsonl:1: \"pointer\" coordinates are out of range"},
        {"{\"frame\":1,\"held\":1}", "script.jsonl:1: \"held\" must be true or false"},
        {"{\"frame\":1,\"keys\":\"End\"}", "script.jsonl:1: \"keys\" must be a list"},
        {"{\"frame\":1,\"keys\":[\"Jump\"]}", "script.jsonl:1: unknown key name \"Jump\""},
        {"{\"frame\":1,\"keys\":[\"None\"]}", "script.jsonl:1: unknown key name \"None\""},
        {"{\"frame\":1,\"hold\":true}", "script.jsonl:1: unknown member \"hold\""},
        {"{\"frame\":5}\n\n{\"frame\":3}", "script.jsonl:3: frame 3 comes after frame 5"},
    };
    for (const auto& [text, message] : cases) {
        engine::ScriptedInputSource source;
        std::string error;
        // Each case first loads a good script, so that the failed load has something to leave
        // untouched.
        ASSERT_TRUE(source.LoadFromString("{\"frame\":0,\"held\":true}", "good", error)) << error;
        EXPECT_FALSE(source.LoadFromString(text, "script.jsonl", error)) << text;
        // rfind with position 0 can match only at the very start, so this is a "begins with" test.
        EXPECT_EQ(error.rfind(message, 0), 0u) << "input: " << text << "\nerror: " << error;
        // The good script loaded before stays in force.
        InputFrame next;
        // Held on frame 0 can come only from the good script. In the cases whose first line is
        // valid, it also shows that a script is taken whole or not at all.
        source.Poll(next, 0);
        EXPECT_TRUE(next.pointerHeld) << text;
    }

    engine::ScriptedInputSource source;
    std::string error;
    EXPECT_FALSE(source.Load(dir + "/missing.jsonl", error));
    EXPECT_NE(error.find(dir + "/missing.jsonl"), std::string::npos) << error;
    // The parent directories do not exist and Open does not create them, so it fails and must name
    // the path it was given.
    engine::InputRecorder recorder;
    EXPECT_FALSE(recorder.Open(dir + "/no/such/dir/rec.jsonl", error));
    EXPECT_NE(error.find(dir + "/no/such/dir/rec.jsonl"), std::string::npos) << error;
}

// The loop relies on the codes running from 0 up to Count without gaps. Two codes sharing a name
// would fail here, since a name leads back to only one of them.
TEST(KeyCodes, EveryNameMapsBackToItsCode) {
    for (int i = 0; i < static_cast<int>(KeyCode::Count); ++i) {
        auto code = static_cast<KeyCode>(i);
        EXPECT_EQ(engine::KeyCodeFromName(engine::KeyCodeName(code)), code) << engine::KeyCodeName(code);
    }
    // None doubles as the answer for an unknown name, which fits the script reader refusing "None"
    // as a key.
    EXPECT_EQ(engine::KeyCodeFromName("end"), KeyCode::None);  // names are exact
}

}  // namespace

namespace {

// How long before its frame a press came is a frame's own, like the wheel: a recording writes it and the
// {} after it, and reads back to the same frames and the same press times.
TEST(InputLeads, ARecordingKeepsWhenEachPressCame) {
    engine::Time::SetRealtimeClock([] { return 5.0; });  // a frame's input read at 5 s
    InputFrame down;
    down.pointerHeld = true;
    down.pointerDownLead = 0.0123f;
    down.keys = {KeyCode::Space};
    down.keyDownLead = {{KeyCode::Space, 0.004f}};
    InputFrame held = down;
    held.pointerDownLead = 0;
    held.keyDownLead.clear();
    const std::vector<InputFrame> frames = {InputFrame{}, down, held, InputFrame{}};

    testsupport::TempDir dir;
    const std::string file = (dir / "leads.jsonl").string();
    {
        engine::InputRecorder rec;
        std::string error;
        ASSERT_TRUE(rec.Open(file, error)) << error;
        for (size_t f = 0; f < frames.size(); ++f) rec.Record(int(f), frames[f]);
        ASSERT_TRUE(rec.Close(&error)) << error;
    }
    EXPECT_NE(ReadFile(file).find("\"lead\":{\"pointer\":0.0123,\"Space\":0.004}"), std::string::npos) << ReadFile(file);

    Input::Reset();
    auto source = std::make_shared<engine::ScriptedInputSource>();
    std::string error;
    ASSERT_TRUE(source->Load(file, error)) << error;
    Input::SetSource(source);
    for (size_t f = 0; f < frames.size(); ++f) {
        Input::BeginFrame(int(f));
        EXPECT_EQ(Input::current(), frames[f]) << "frame " << f;
    }
    Input::Reset();
    Input::BeginFrame(0);
    ASSERT_TRUE(source->LoadFromString("{\"frame\":1,\"held\":true,\"keys\":[\"Space\"],\"lead\":{\"pointer\":0.0123,\"Space\":0.004}}\n",
                                       "inline", error));
    Input::SetSource(source);
    Input::BeginFrame(1);
    // The press, dated from now: how long ago the frame's input was read (nothing: the clock stands) plus
    // its lead.
    EXPECT_NEAR(Input::SecondsSincePointerDown(), 0.0123, 1e-6);
    EXPECT_NEAR(Input::SecondsSinceKeyDown(KeyCode::Space), 0.004, 1e-6);
    EXPECT_EQ(Input::SecondsSinceKeyDown(KeyCode::Return), 0.0);  // no press: nothing to date

    for (const char* bad : {"{\"frame\":1,\"lead\":[0.1]}", "{\"frame\":1,\"lead\":{\"pointer\":-1}}",
                            "{\"frame\":1,\"lead\":{\"Spice\":0.1}}"}) {
        engine::ScriptedInputSource s;
        EXPECT_FALSE(s.LoadFromString(bad, "script.jsonl", error)) << bad;
        EXPECT_NE(error.find("script.jsonl:1: "), std::string::npos) << error;
    }
    Input::Reset();
    engine::Time::SetRealtimeClock(nullptr);
}

}  // namespace
