// The console component through the headless GUI: the closed box, "Open GM", the open window, the
// filter chooser, the command line, log capture and paging, and the frame-rate meter.
#include "console/GMCommandMobileConsole.h"
#include "platform/Log.h"
#include "platform/Quality.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <gtest/gtest.h>

namespace {

// Drives the console component as a player would, but against a headless GUI that records draw
// calls and replays queued input. A test queues a click, a drag or typed text, runs Pass, and then
// reads the component's fields or the recorded calls. Input takes effect while a pass is being
// drawn, so a changed layout is looked up after one more pass. Log entries arrive either through
// engine::Debug, which the console listens to, or directly through OnLogCallback. World, time, log
// output and quality level are shared by the whole process, so TearDown resets or restores them.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetStderrEnabled(false);
        engine::Time::Reset();
        // Real time follows the unscaled time that world steps add up, so frame-rate readings
        // depend on the step lengths a test picks and not on how fast the machine runs.
        engine::Time::SetRealtimeClock([] { return engine::Time::unscaledTimeAsDouble; });
        engine::Screen::SetSize(720, 1280);
        level_ = engine::QualitySettings::GetQualityLevel();
        go_ = engine::GameObject::Create("GMCommand");
        background_ = engine::GameObject::Create("Background");
        // Starts hidden, so a test can tell that opening the console is what activates it.
        background_->SetActive(false);
        console_ = go_->AddComponent<GMCommandMobileConsole>();
        console_->objUIBackground = background_;
        // Empties the lists, so that counts and indices begin with what the test itself logs.
        console_->ClearLogs();
    }
    void TearDown() override {
        engine::World::Get().Reset();
        engine::Time::SetRealtimeClock(nullptr);
        engine::Time::Reset();
        engine::QualitySettings::SetQualityLevel(level_);
        engine::Debug::SetStderrEnabled(true);
    }
    // Draws one pass. BeginPass drops the calls recorded before, so Find and FindAll see this pass
    // alone. A group begun but not ended shows up here, whichever test drew it.
    void Pass() {
        gui_.BeginPass();
        GMCommandMobileConsole::DrawAll(gui_);
        EXPECT_EQ(gui_.openGroups(), 0) << "unbalanced groups";
    }
    // Log entries are drawn as LayoutTextArea and the command line as TextArea, so this returns
    // just the entries of the drawn page, top to bottom.
    std::vector<std::string> ListTexts() const {
        std::vector<std::string> out;
        for (auto* c : gui_.FindAll("LayoutTextArea")) out.push_back(c->text);
        return out;
    }
    // Calls the log callback directly, without going through engine::Debug. The type Log puts the
    // messages under INFO, with entry 0 the oldest and entry n-1 the newest.
    void Fill(int n) {
        for (int i = 0; i < n; ++i) console_->OnLogCallback("entry " + std::to_string(i), "", engine::LogType::Log);
    }
    // The text expected for such an entry in normal mode: the message, an empty line where a cut
    // notice or a trace would stand, and the separator.
    static std::string Entry(int i) { return "entry " + std::to_string(i) + "\n\n-------------------------"; }

    engine::GameObject* go_ = nullptr;
    engine::GameObject* background_ = nullptr;
    GMCommandMobileConsole* console_ = nullptr;
    HeadlessConsoleGui gui_;
    // The quality level found at the start. The quality command changes a global setting, so
    // TearDown writes this back.
    int level_ = 0;
};

// BuildTemplate makes a prototype from the JSON, Instantiate makes an object from it, and the
// fields are read from that object. The checked values differ from the initial ones, for example
// limitLog 5 against 20, so a field that was not read would show.
TEST_F(ConsoleTest, ContentSetsItsFields) {
    // The console's object as the start-up scene carries it.
    const char* text = R"({"name": "GMCommand", "components": [{"type": "GMCommandMobileConsole", "render": true,
        "objUIBackground": "#Background", "startRect": {"x": 10, "y": 20, "width": 100, "height": 60},
        "allowDrag": false, "limitLog": 5, "gmCommandText": "checkquality"}],
        "children": [{"name": "Background", "active": false}]})";
    engine::ReadContext ctx("console.json");
    engine::GameObject* proto = engine::ContentBuilder::BuildTemplate(engine::Json::parse(text), ctx);
    ASSERT_NE(proto, nullptr);
    EXPECT_TRUE(ctx.ok()) << (ctx.errors().empty() ? "" : ctx.errors()[0]);
    engine::GameObject* go = engine::Instantiate(proto);
    auto* c = go->GetComponent<GMCommandMobileConsole>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->startRect, (ConsoleRect{10, 20, 100, 60}));
    EXPECT_FALSE(c->allowDrag);
    EXPECT_EQ(c->limitLog, 5);
    EXPECT_EQ(c->gmCommandText, "checkquality");
    // The text "#Background" must have been resolved to the object of that name. It is declared
    // inactive, so its later activation comes from SetIsshowGM.
    ASSERT_NE(c->objUIBackground.get(), nullptr);
    EXPECT_EQ(c->objUIBackground->name, "Background");
    c->SetIsshowGM(true);
    EXPECT_TRUE(c->objUIBackground->activeSelf());
}

TEST_F(ConsoleTest, StartsClosedWithTheInitialValues) {
    EXPECT_FALSE(console_->IsshowGM());
    EXPECT_EQ(console_->startRect, (ConsoleRect{80, 40, 75, 50}));
    EXPECT_TRUE(console_->allowDrag);
    EXPECT_FLOAT_EQ(console_->frequency, 0.5f);
    EXPECT_EQ(console_->limitLog, 20);
    EXPECT_EQ(console_->indexPage, 0);
    EXPECT_EQ(console_->gmCommandText, "help");
    EXPECT_EQ(console_->logInfo, LogInfoFilter::VERBOSE);
    // One list for each filter, VERBOSE included.
    EXPECT_EQ(console_->dicLogs.size(), 5u);
    // With the component in place, the shared command instance must exist and its commands must be
    // found by name.
    EXPECT_NE(GMCommandMobileConsole::cmdInstance, nullptr);
    EXPECT_NE(ConsoleCommands::GetCommand("quality"), nullptr);
}

TEST_F(ConsoleTest, ClosedBoxShowsTheFrameRateAndOpensOnOpenGM) {
    // No frame has been stepped yet, so the reading and its colour are set by hand to see both
    // reach the box.
    console_->sFPS = "59.9";
    console_->color = {0, 1, 0, 1};
    Pass();
    const auto* win = gui_.Find("BeginWindow");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->rect, (ConsoleRect{80, 40, 75, 50}));
    EXPECT_EQ(win->text, "");
    EXPECT_EQ(win->color, (engine::Color{0, 1, 0, 1}));
    const auto* label = gui_.Find("Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, " 59.9 FPS\n");
    EXPECT_EQ(label->rect, (ConsoleRect{0, 0, 75, 50}));
    const auto* open = gui_.Find("Button", "Open GM");
    ASSERT_NE(open, nullptr);
    // The button sits at the bottom of the 75 by 50 box with 2 units to spare: 2 + 71 = 73 across
    // and 28 + 20 = 48 down.
    EXPECT_EQ(open->rect, (ConsoleRect{2, 28, 71, 20}));
    EXPECT_NE(gui_.Find("DragWindow"), nullptr);
    EXPECT_FALSE(background_->activeSelf());

    gui_.ClickButton("Open GM");
    // This pass handles the click and changes the state; the open window is looked up after the
    // next pass.
    Pass();
    EXPECT_TRUE(console_->IsshowGM());
    EXPECT_TRUE(background_->activeSelf());
    Pass();
    win = gui_.Find("BeginWindow");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->text, "GM Command Tool");
    // The window covers the whole screen size given in SetUp, and it is drawn white although the
    // meter's colour is still green.
    EXPECT_EQ(win->rect, (ConsoleRect{0, 0, 720, 1280}));
    EXPECT_EQ(win->color, (engine::Color{1, 1, 1, 1}));
    // Buttons in drawing order, matched letter for letter, including the two trailing spaces of
    // the log mode button. With no entries there are no page buttons.
    EXPECT_EQ(gui_.Buttons(), (std::vector<std::string>{"VERBOSE", "Excecute Command", "Clear Logs", "Show Logs Full  ", "Close GM"}));
    std::vector<ConsoleRect> boxes;
    for (auto* b : gui_.FindAll("Box")) boxes.push_back(b->rect);
    // The boxes keep 20 units free at both sides (20 + 680 = 700 of 720). The log list fits
    // between them with gaps of 5: the upper box ends at 25 + 95 = 120, the list runs from 125 to
    // 1205, and the lower box starts at 1210.
    EXPECT_EQ(boxes, (std::vector<ConsoleRect>{{20, 25, 680, 95}, {20, 1210, 680, 55}}));
    EXPECT_EQ(gui_.Find("TextArea")->rect, (ConsoleRect{30, 70, 660, 20}));
    EXPECT_EQ(gui_.Find("TextArea")->text, "help");
    EXPECT_EQ(gui_.Find("Button", "Excecute Command")->rect, (ConsoleRect{70, 95, 580, 25}));
    EXPECT_EQ(gui_.Find("BeginScrollView")->rect, (ConsoleRect{20, 125, 680, 1080}));

    gui_.ClickButton("Close GM");
    Pass();
    EXPECT_FALSE(console_->IsshowGM());
    EXPECT_FALSE(background_->activeSelf());
}

// A drag moves startRect itself and keeps its size: 80 + 10 = 90 and 40 + 5 = 45. With allowDrag
// off, DragWindow is not called, so the second queued drag has nothing to act on.
TEST_F(ConsoleTest, ClosedBoxDragsOnlyWhenAllowed) {
    gui_.DragBy({10, 5});
    Pass();
    EXPECT_EQ(console_->startRect, (ConsoleRect{90, 45, 75, 50}));
    console_->allowDrag = false;
    gui_.DragBy({10, 5});
    Pass();
    EXPECT_EQ(gui_.Find("DragWindow"), nullptr);
    EXPECT_EQ(console_->startRect, (ConsoleRect{90, 45, 75, 50}));
}

// The render flag and the enabled state each suffice to suppress drawing. Render is switched back
// on before disabling, so the second check rests on the enabled state alone.
TEST_F(ConsoleTest, DrawsNothingWithoutRenderOrOnceDisabled) {
    console_->render = false;
    Pass();
    EXPECT_TRUE(gui_.calls().empty());
    console_->render = true;
    console_->SetEnabled(false);
    Pass();
    EXPECT_TRUE(gui_.calls().empty());
}

// Sends one message of each type through engine::Debug to see which list receives it. Assertions
// share INFO with plain messages, and the VERBOSE list stays empty although five entries came in.
TEST_F(ConsoleTest, CapturesLogEntriesUnderTheirFilters) {
    engine::Debug::Log("plain");
    engine::Debug::LogAssertion("assert");
    engine::Debug::LogWarning("careful");
    engine::Debug::LogError("broken");
    engine::Debug::Write(engine::LogType::Exception, "thrown", "at Foo()");
    auto texts = [&](LogInfoFilter f) {
        std::vector<std::string> out;
        for (auto& l : console_->LogsOf(f)) out.push_back(l.logString);
        return out;
    };
    EXPECT_EQ(texts(LogInfoFilter::INFO), (std::vector<std::string>{"plain", "assert"}));
    EXPECT_EQ(texts(LogInfoFilter::WARNING), (std::vector<std::string>{"careful"}));
    EXPECT_EQ(texts(LogInfoFilter::ERROR), (std::vector<std::string>{"broken"}));
    EXPECT_EQ(texts(LogInfoFilter::EXCEPTION), (std::vector<std::string>{"thrown"}));
    EXPECT_TRUE(texts(LogInfoFilter::VERBOSE).empty());
    EXPECT_EQ(console_->LogsOf(LogInfoFilter::EXCEPTION)[0].logTrace, "at Foo()");
    EXPECT_EQ(console_->LogsOf(LogInfoFilter::EXCEPTION)[0].logType, engine::LogType::Exception);

    // A destroyed console hears nothing more.
    engine::Destroy(go_);
    // Steps a frame so that the destruction has gone through before the next message. A listener
    // still registered would then be called on a console that is gone.
    engine::World::Get().Step(1.0 / 60);
    EXPECT_NO_THROW(engine::Debug::Log("after"));
}

// Page 0 starts at index count - 1 and each further page starts one limit lower. For 45 entries
// and a limit of 20, page 1 starts at 44 - 20 = 24 and ends at 5, and page 2 holds the remaining 4
// to 0.
TEST_F(ConsoleTest, PagesNewestFirst) {
    using C = GMCommandMobileConsole;
    // Counts down and includes both ends, so range(2, 2) is a single index.
    auto range = [](int from, int to) {
        std::vector<int> v;
        for (int i = from; i >= to; --i) v.push_back(i);
        return v;
    };
    EXPECT_EQ(C::PageIndices(45, 20, 0), range(44, 25));
    EXPECT_EQ(C::PageIndices(45, 20, 1), range(24, 5));
    EXPECT_EQ(C::PageIndices(45, 20, 2), range(4, 0));
    EXPECT_TRUE(C::PageIndices(45, 20, 3).empty());
    EXPECT_TRUE(C::PageIndices(0, 20, 0).empty());
    EXPECT_EQ(C::PageIndices(3, 0, 0), range(2, 2));  // a limit below one counts as one
    // An older page exists while (page + 1) * limit is below the count: 40 < 45 holds, 60 < 45
    // does not. With exactly 40 entries page 1 is full and still the last, so no empty page is
    // offered.
    EXPECT_TRUE(C::HasOlderPage(45, 20, 1));
    EXPECT_FALSE(C::HasOlderPage(45, 20, 2));
    EXPECT_FALSE(C::HasOlderPage(40, 20, 1));
}

TEST_F(ConsoleTest, OnlyTheNewestEntriesOfEachKindAreKept) {
    // A long session logs without end; the list keeps the newest thousand or so of each kind.
    Fill(5000);
    console_->OnLogCallback("the one error", "", engine::LogType::Error);
    const auto info = console_->LogsOf(LogInfoFilter::INFO);
    // The list may run up to a quarter over the limit, so its size is only bounded here and the
    // checks below use the size it really has.
    ASSERT_GE(info.size(), GMCommandMobileConsole::kMaxLogsPerFilter);
    EXPECT_LE(info.size(), GMCommandMobileConsole::kMaxLogsPerFilter * 5 / 4);
    EXPECT_EQ(info.back().logString, "entry 4999");
    // The kept entries must be the newest ones without a gap. If 1100 were kept, the oldest would
    // be entry 3900.
    EXPECT_EQ(info.front().logString, "entry " + std::to_string(5000 - info.size()));
    EXPECT_EQ(console_->CountOf(LogInfoFilter::ERROR), 1);
}

// With the initial limit of 20, the 45 entries make pages of 20, 20 and 5. Previous Page is
// missing on the first page and Next Page on the last.
TEST_F(ConsoleTest, PageButtonsWalkThroughTheList) {
    Fill(45);
    console_->logInfo = LogInfoFilter::INFO;
    console_->SetIsshowGM(true);
    Pass();
    auto list = ListTexts();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front(), Entry(44));
    EXPECT_EQ(list.back(), Entry(25));
    EXPECT_EQ(gui_.Find("LayoutButton", "Previous Page"), nullptr);
    EXPECT_EQ(gui_.Find("LayoutTextArea")->color, (engine::Color{1, 1, 1, 1}));

    gui_.ClickButton("Next Page");
    // The first pass handles the click and the second draws the list for the new page.
    Pass();
    Pass();
    list = ListTexts();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front(), Entry(24));
    EXPECT_EQ(list.back(), Entry(5));
    EXPECT_NE(gui_.Find("LayoutButton", "Previous Page"), nullptr);

    gui_.ClickButton("Next Page");
    Pass();
    Pass();
    list = ListTexts();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.front(), Entry(4));
    EXPECT_EQ(list.back(), Entry(0));
    EXPECT_EQ(gui_.Find("LayoutButton", "Next Page"), nullptr);

    // A scroll offset other than zero shows whether turning the page touches it. One pass is
    // enough here because only fields are read afterwards.
    console_->scrollPosition = {0, 300};
    gui_.ClickButton("Previous Page");
    Pass();
    EXPECT_EQ(console_->indexPage, 1);
    EXPECT_EQ(console_->scrollPosition, engine::Vector2(0, 300));  // reset only when the page is clamped
}

TEST_F(ConsoleTest, EntryTextCutsLongMessagesAndAddsTracesInFullMode) {
    std::string msg;
    // The repeating alphabet makes a shifted cut visible, since neighbouring positions hold
    // different letters.
    for (int i = 0; i < 1500; ++i) msg += static_cast<char>('a' + i % 26);
    LogInfo longEntry{msg, "", engine::LogType::Log};
    // A long message keeps its end, not its beginning: of 1500 characters the first 501 go and the
    // last 999 stay. The 999 characters of the next case are shown whole, with no notice.
    EXPECT_EQ(GMCommandMobileConsole::EntryText(longEntry, false),
              msg.substr(501, 999) + "\n... (limit show)\n-------------------------");

    LogInfo shortEntry{std::string(999, 'x'), "", engine::LogType::Log};
    EXPECT_EQ(GMCommandMobileConsole::EntryText(shortEntry, false), std::string(999, 'x') + "\n\n-------------------------");

    LogInfo traced{"boom", "at Foo()", engine::LogType::Error};
    EXPECT_EQ(GMCommandMobileConsole::EntryText(traced, false), "boom\n\n-------------------------");
    // Full mode puts the trace behind "<= " on the line that is empty in normal mode.
    EXPECT_EQ(GMCommandMobileConsole::EntryText(traced, true), "boom\n<= at Foo()\n-------------------------");

    // The cut never splits a UTF-8 character.
    std::string wide;
    while (wide.size() < 1500) wide += "\xC3\xA9";  // é
    // Each character takes two bytes, so a plain cut at byte 501 would land on the second byte of
    // one.
    std::string cut = GMCommandMobileConsole::EntryText(LogInfo{wide, "", engine::LogType::Log}, false);
    // UTF-8 continuation bytes have 10 as their top two bits, which the mask 0xC0 turns into 0x80.
    // The cut text must not begin with such a byte.
    EXPECT_NE(static_cast<unsigned char>(cut[0]) & 0xC0, 0x80);

    EXPECT_EQ(GMCommandMobileConsole::EntryColor(engine::LogType::Exception), (engine::Color{1, 0, 1, 1}));
    EXPECT_EQ(GMCommandMobileConsole::EntryColor(engine::LogType::Error), (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(GMCommandMobileConsole::EntryColor(engine::LogType::Assert), (engine::Color{1, 1, 1, 1}));
}

TEST_F(ConsoleTest, ListShowsTheCutEntryAndFullModeTraces) {
    console_->OnLogCallback(std::string(1500, 'z'), "trace", engine::LogType::Error);
    console_->logInfo = LogInfoFilter::ERROR;
    console_->SetIsshowGM(true);
    Pass();
    auto list = ListTexts();
    ASSERT_EQ(list.size(), 1u);
    // The trace is absent in normal mode even though the entry has one. On failure the message
    // prints only the tail, as the text is about a thousand characters long.
    EXPECT_TRUE(list[0].ends_with("\n... (limit show)\n-------------------------")) << list[0].substr(990);
    EXPECT_EQ(gui_.Find("LayoutTextArea")->color, (engine::Color{1, 0, 0, 1}));

    gui_.ClickButton("Show Logs Full  ");
    Pass();
    Pass();
    EXPECT_TRUE(console_->isShowLogFull);
    // The button's label names the mode it switches to, so it changes along with the mode.
    EXPECT_NE(gui_.Find("LayoutButton", "Show Logs Normal"), nullptr);
    // For an entry that is both cut and traced, the notice and the trace share one line with no
    // break between them.
    EXPECT_TRUE(ListTexts()[0].ends_with("(limit show)<= trace\n-------------------------"));
}

TEST_F(ConsoleTest, FilterChooserSelectsAFilterAndGoesToTheFirstPage) {
    Fill(30);
    console_->SetIsshowGM(true);
    // Page and scroll offset are moved away from zero first, so that the reset made by choosing a
    // filter can be seen.
    console_->indexPage = 1;
    console_->scrollPosition = {0, 50};
    // The button that opens the chooser carries the name of the current filter.
    gui_.ClickButton("VERBOSE");
    Pass();
    EXPECT_TRUE(console_->isShowLogOption);
    Pass();
    EXPECT_NE(gui_.Find("LayoutLabel", "Show Log option:"), nullptr);
    // The chooser box leaves 80 units at both sides of the 720 wide screen, and the area inside it
    // is 20 narrower on each side: 100 + 520 = 620 against 80 + 560 = 640.
    EXPECT_EQ(gui_.Find("Box")->rect, (ConsoleRect{80, 100, 560, 1080}));
    EXPECT_EQ(gui_.Find("BeginArea")->rect, (ConsoleRect{100, 100, 520, 1080}));
    // While the chooser is open its five choices are the only buttons drawn, so the command line
    // and the log controls cannot be clicked behind it.
    EXPECT_EQ(gui_.Buttons(), (std::vector<std::string>{"Verbose", "Info", "Warning", "Error", "Exception"}));

    gui_.ClickButton("Info");
    Pass();
    EXPECT_EQ(console_->logInfo, LogInfoFilter::INFO);
    EXPECT_EQ(console_->indexPage, 0);
    EXPECT_EQ(console_->scrollPosition, engine::Vector2(0, 0));
    EXPECT_FALSE(console_->isShowLogOption);
    Pass();
    EXPECT_NE(gui_.Find("LayoutButton", "INFO"), nullptr);
    // Of the 30 entries under INFO the first page shows 20.
    EXPECT_EQ(ListTexts().size(), 20u);

    // Picking the filter already shown closes the chooser without touching the page.
    console_->indexPage = 1;
    console_->isShowLogOption = true;
    console_->ChooseFilter(LogInfoFilter::INFO);
    EXPECT_FALSE(console_->isShowLogOption);
    EXPECT_EQ(console_->indexPage, 1);
}

TEST_F(ConsoleTest, ExecuteCommandRunsTheLineAndLogsTheResultAsAWarning) {
    console_->SetIsshowGM(true);
    // Typed text and the click are queued together and handled in one pass: the text area takes
    // the text before the button runs the command.
    gui_.TypeText("quality 2");
    gui_.ClickButton("Excecute Command");
    Pass();
    EXPECT_EQ(console_->gmCommandText, "quality 2");
    ASSERT_FALSE(console_->LogsOf(LogInfoFilter::WARNING).empty());
    // The result is logged as a warning, while the line that announces the command is a plain
    // message under INFO.
    EXPECT_EQ(console_->LogsOf(LogInfoFilter::WARNING).back().logString, "Quality now set to: Medium (2)");
    EXPECT_EQ(console_->LogsOf(LogInfoFilter::INFO).back().logString, "Execute:quality 2");

    gui_.TypeText("quality two");
    gui_.ClickButton("Excecute Command");
    Pass();
    // A failed command is reported the same way, so its text starts with ERROR but still lands
    // under WARNING and not under ERROR.
    EXPECT_EQ(console_->LogsOf(LogInfoFilter::WARNING).back().logString,
              "ERROR: Could not find matching parameter list for command \"quality\" with parameters [two].");

    gui_.TypeText("");
    gui_.ClickButton("Excecute Command");
    Pass();
    // An empty line is not run as a command; a plain message is logged instead.
    EXPECT_EQ(console_->LogsOf(LogInfoFilter::INFO).back().logString, "Input command are empty");

    console_->logInfo = LogInfoFilter::WARNING;
    gui_.ClickButton("Clear Logs");
    Pass();
    // Clearing empties the lists of the other filters too, not just the one on show. The cast
    // relies on the five filters having the values 0 to 4.
    for (int f = 0; f < 5; ++f) EXPECT_TRUE(console_->LogsOf(static_cast<LogInfoFilter>(f)).empty());
}

// Closing by command goes further than the Close GM button: it disables the component, so not even
// the small frame-rate box is drawn afterwards. The capitals show that the name is matched
// whatever its case.
TEST_F(ConsoleTest, CloseCommandDisablesTheConsole) {
    console_->SetIsshowGM(true);
    gui_.TypeText("CLOSE");
    gui_.ClickButton("Excecute Command");
    Pass();
    EXPECT_FALSE(console_->enabled());
    Pass();
    EXPECT_TRUE(gui_.calls().empty());
}

TEST_F(ConsoleTest, FrameRateReadingsAndColours) {
    // Forty steps of 1/60 make about 0.67 seconds, more than the frequency of 0.5, so at least one
    // reading has been taken.
    for (int i = 0; i < 40; ++i) engine::World::Get().Step(1.0 / 60);
    EXPECT_EQ(console_->sFPS, "60.0");
    EXPECT_EQ(console_->color, (engine::Color{0, 1, 0, 1}));

    // A paused game still reads the real rate.
    engine::Time::SetTimeScale(0, "test");
    // Two seconds of slower frames replace the earlier reading. With the time scale at 0 scaled
    // time stands still, so only unscaled time can give 20.0.
    for (int i = 0; i < 40; ++i) engine::World::Get().Step(1.0 / 20);
    EXPECT_EQ(console_->sFPS, "20.0");
    EXPECT_EQ(console_->color, (engine::Color{1, 0, 0, 1}));
    engine::Time::SetTimeScale(1, "test");

    // Sets the sums by hand for an exact result: 10 over 1 frame reads 10.0, which is shown in
    // yellow, whereas 20.0 was red. Taking the reading also clears both sums for the next
    // interval.
    console_->accum = 10;
    console_->frames = 1;
    console_->TakeReading();
    EXPECT_EQ(console_->sFPS, "10.0");
    EXPECT_EQ(console_->color, (engine::Color{1, 0.92f, 0.016f, 1}));
    EXPECT_EQ(console_->frames, 0);
    EXPECT_EQ(console_->accum, 0);
    console_->TakeReading();  // nothing accumulated: the last reading stays
    EXPECT_EQ(console_->sFPS, "10.0");
}

TEST_F(ConsoleTest, FrameRateIsStillReadAfterTheConsoleIsHiddenAndShownAgain) {
    // The start-up hides the console and shows it again when the build settings ask for it; hiding stops
    // the console's routines, and the meter must come back with it.
    engine::World::Get().Step(1.0 / 60);
    go_->SetActive(false);
    engine::World::Get().Step(1.0 / 60);
    go_->SetActive(true);
    // About 0.67 seconds after being shown again, long enough for a new reading.
    for (int i = 0; i < 40; ++i) engine::World::Get().Step(1.0 / 60);
    EXPECT_EQ(console_->sFPS, "60.0");
}

}  // namespace
