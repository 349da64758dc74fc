#include "console/GMCommandMobileConsole.h"

#include "console/Layout.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>

CADENCE_COMPONENT(GMCommandMobileConsole);

namespace {

// The log callback may outlive the console by a moment (another thread copied the listener list just
// before we removed ours), so it reaches the console only through this cell, emptied on destroy.
struct LogSink {
    std::mutex mutex;
    GMCommandMobileConsole* console = nullptr;
};
std::map<const GMCommandMobileConsole*, std::shared_ptr<LogSink>>& Sinks() {
    static std::map<const GMCommandMobileConsole*, std::shared_ptr<LogSink>> s;
    return s;
}

const engine::Color kGreen{0, 1, 0, 1};
const engine::Color kRed{1, 0, 0, 1};
const engine::Color kYellow{1, 0.92f, 0.016f, 1};
const engine::Color kMagenta{1, 0, 1, 1};
const engine::Color kWhite{1, 1, 1, 1};

const char* const kFilterButtons[] = {"Verbose", "Info", "Warning", "Error", "Exception"};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

const char* LogInfoFilterName(LogInfoFilter f) {
    switch (f) {
        case LogInfoFilter::VERBOSE: return "VERBOSE";
        case LogInfoFilter::INFO: return "INFO";
        case LogInfoFilter::WARNING: return "WARNING";
        case LogInfoFilter::ERROR: return "ERROR";
        case LogInfoFilter::EXCEPTION: return "EXCEPTION";
    }
    return "VERBOSE";
}

void GMCommandMobileConsole::DeclareFields(engine::FieldList<GMCommandMobileConsole>& f) {
    f("render", &GMCommandMobileConsole::render)("objUIBackground", &GMCommandMobileConsole::objUIBackground)(
        "startRect", &GMCommandMobileConsole::startRect)("allowDrag", &GMCommandMobileConsole::allowDrag)(
        "skin", &GMCommandMobileConsole::skin)("frequency", &GMCommandMobileConsole::frequency)(
        "limitLog", &GMCommandMobileConsole::limitLog)("gmCommandText", &GMCommandMobileConsole::gmCommandText);
}

std::map<LogInfoFilter, std::vector<LogInfo>> GMCommandMobileConsole::EmptyLogs() {
    return {{LogInfoFilter::VERBOSE, {}},
            {LogInfoFilter::INFO, {}},
            {LogInfoFilter::WARNING, {}},
            {LogInfoFilter::ERROR, {}},
            {LogInfoFilter::EXCEPTION, {}}};
}

GMCommand& GMCommandMobileConsole::EnsureCommandInstance() {
    if (!cmdInstance) {
        cmdInstance = std::make_unique<GMCommand>();
        ConsoleCommands::AddCommandProvider(cmdInstance.get());
    }
    return *cmdInstance;
}

// ---- life ----------------------------------------------------------------------------------------

void GMCommandMobileConsole::Awake() {
    auto sink = std::make_shared<LogSink>();
    sink->console = this;
    Sinks()[this] = sink;
    listenerId_ = engine::Debug::AddListener([sink](const std::string& m, const std::string& t, engine::LogType k) {
        std::lock_guard lock(sink->mutex);
        if (sink->console) sink->console->OnLogCallback(m, t, k);
    });
    engine::DontDestroyOnLoad(gameObject());
    EnsureCommandInstance();
}

// The meter runs whenever the console is shown: hiding the console stops its routines, and the start-up
// hides it before showing it when the build settings ask for it.
void GMCommandMobileConsole::OnEnable() {
    StopRoutine("FrameRate");
    accum = 0;
    frames = 0;
    StartRoutine("FrameRate", FrameRateRoutine());
}

void GMCommandMobileConsole::OnDestroy() {
    if (listenerId_) engine::Debug::RemoveListener(listenerId_);
    listenerId_ = 0;
    if (auto it = Sinks().find(this); it != Sinks().end()) {
        // The map holds the last reference to the sink: keep it alive until its lock is released.
        std::shared_ptr<LogSink> sink = std::move(it->second);
        Sinks().erase(it);
        std::lock_guard lock(sink->mutex);
        sink->console = nullptr;
    }
}

// ---- frame rate ----------------------------------------------------------------------------------

void GMCommandMobileConsole::Update() {
    // time scale / scaled delta is one over the real frame time; computing it that way keeps a paused
    // game (time scale 0) from adding 0/0 to the sum.
    if (engine::Time::unscaledDeltaTime <= 0) return;
    accum += 1.0f / engine::Time::unscaledDeltaTime;
    frames += 1;
}

engine::Routine GMCommandMobileConsole::FrameRateRoutine() {
    for (;;) {
        // Real seconds: a slowed obstacle zone must not slow the meter down with it.
        co_await engine::WaitForSecondsRealtime(frequency);
        TakeReading();
    }
}

void GMCommandMobileConsole::TakeReading() {
    if (frames <= 0) return;
    float rate = accum / static_cast<float>(frames);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(rate));
    sFPS = buf;
    color = rate >= 30 ? kGreen : (rate <= 10 ? kYellow : kRed);
    accum = 0;
    frames = 0;
}

// ---- log capture ---------------------------------------------------------------------------------

LogInfoFilter GMCommandMobileConsole::FilterFor(engine::LogType type) {
    switch (type) {
        case engine::LogType::Error: return LogInfoFilter::ERROR;
        case engine::LogType::Assert:
        case engine::LogType::Log: return LogInfoFilter::INFO;
        case engine::LogType::Warning: return LogInfoFilter::WARNING;
        case engine::LogType::Exception: return LogInfoFilter::EXCEPTION;
    }
    return LogInfoFilter::VERBOSE;
}

void GMCommandMobileConsole::OnLogCallback(const std::string& message, const std::string& stackTrace,
                                           engine::LogType type) {
    std::lock_guard lock(logMutex_);
    auto& logs = dicLogs[FilterFor(type)];
    logs.push_back(LogInfo{message, stackTrace, type});
    // The newest entries of each kind are kept: a session of a thousand games logs a hundred lines a
    // game, and keeping them all grew the process by about 20 KB a game. The oldest quarter goes at
    // once, so trimming costs nothing per entry.
    if (logs.size() > kMaxLogsPerFilter + kMaxLogsPerFilter / 4)
        logs.erase(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(logs.size() - kMaxLogsPerFilter));
}

std::vector<LogInfo> GMCommandMobileConsole::LogsOf(LogInfoFilter filter) const {
    std::lock_guard lock(logMutex_);
    auto it = dicLogs.find(filter);
    return it == dicLogs.end() ? std::vector<LogInfo>{} : it->second;
}

void GMCommandMobileConsole::ClearLogs() {
    std::lock_guard lock(logMutex_);
    dicLogs = EmptyLogs();
}

// ---- paging --------------------------------------------------------------------------------------

std::vector<int> GMCommandMobileConsole::PageIndices(int count, int limit, int page) {
    std::vector<int> out;
    if (limit < 1) limit = 1;  // a page of no entries would divide by zero below
    if (page < 0) page = 0;
    std::int64_t first = std::int64_t(count) - 1 - std::int64_t(limit) * page;
    std::int64_t last = std::max<std::int64_t>(std::int64_t(count) - std::int64_t(limit) * (page + 1), 0);
    for (std::int64_t i = first; i >= last; --i) out.push_back(static_cast<int>(i));
    return out;
}

bool GMCommandMobileConsole::HasOlderPage(int count, int limit, int page) {
    if (limit < 1) limit = 1;
    return std::int64_t(count) - std::int64_t(limit) * (std::int64_t(page) + 1) > 0;
}

int GMCommandMobileConsole::CountOf(LogInfoFilter filter) const {
    std::lock_guard lock(logMutex_);
    auto it = dicLogs.find(filter);
    return it == dicLogs.end() ? 0 : static_cast<int>(it->second.size());
}

void GMCommandMobileConsole::NextPage() {
    int n = CountOf(logInfo);
    int lastPage = n / std::max(limitLog, 1);
    int page = indexPage + 1;
    if (page > lastPage) {
        page = lastPage;
        scrollPosition = {0, 0};
    }
    indexPage = page;
}

void GMCommandMobileConsole::PreviousPage() {
    int n = CountOf(logInfo);
    int lastPage = n / std::max(limitLog, 1);
    int page = indexPage - 1;
    if (page > lastPage || page < 0) {
        page = std::clamp(page, 0, lastPage);
        scrollPosition = {0, 0};
    }
    indexPage = page;
}

std::string GMCommandMobileConsole::EntryText(const LogInfo& info, bool full) {
    std::string s = info.logString + "\n";
    if (s.size() > 1000) {
        // The end of a long entry says most (the failing step); keep the last 999 characters of the
        // message, starting on a whole UTF-8 character.
        size_t start = s.size() - 1000;
        size_t end = start + 999;
        while (start < end && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) ++start;
        s = s.substr(start, end - start) + "\n... (limit show)";
    }
    if (full && !info.logTrace.empty()) s += "<= " + info.logTrace;
    s += "\n-------------------------";
    return s;
}

engine::Color GMCommandMobileConsole::EntryColor(engine::LogType type) {
    switch (type) {
        case engine::LogType::Exception: return kMagenta;
        case engine::LogType::Warning: return kYellow;
        case engine::LogType::Error: return kRed;
        default: return kWhite;
    }
}

// ---- actions -------------------------------------------------------------------------------------

void GMCommandMobileConsole::SetIsshowGM(bool show) {
    isshowGM = show;
    if (auto* bg = objUIBackground.get()) bg->SetActive(show);
}

void GMCommandMobileConsole::ChooseFilter(LogInfoFilter filter) {
    if (filter != logInfo) {
        logInfo = filter;
        indexPage = 0;
        scrollPosition = {0, 0};
    }
    // Choosing the filter already shown closes the chooser too; otherwise it could only be left by
    // picking another filter.
    isShowLogOption = false;
}

void GMCommandMobileConsole::ExecuteCommandLine() {
    if (gmCommandText.empty()) {
        engine::Debug::Log("Input command are empty");
        return;
    }
    if (Lower(gmCommandText) == "close") {
        SetEnabled(false);
        return;
    }
    engine::Debug::LogWarning(ConsoleCommands::ExecuteCommand(gmCommandText));
}

// ---- drawing -------------------------------------------------------------------------------------

void GMCommandMobileConsole::DrawAll(ConsoleGui& gui) {
    for (auto* c : engine::World::Get().FindObjectsOfType<GMCommandMobileConsole>())
        if (c->isActiveAndEnabled()) c->OnGUI(gui);
}

void GMCommandMobileConsole::OnGUI(ConsoleGui& gui) {
    if (!render) return;
    if (!style) {
        style = ConsoleGuiStyle{};
        style->textColor = kWhite;
        style->alignment = ConsoleTextAnchor::MiddleCenter;
    }
    if (isshowGM) DrawOpen(gui);
    else DrawClosed(gui);
}

void GMCommandMobileConsole::DrawClosed(ConsoleGui& gui) {
    Layout::SetColor tint(gui, color);
    gui.BeginWindow(0, startRect, "");
    const float w = startRect.width, h = startRect.height;
    gui.Label({0, 0, w, h}, " " + sFPS + " FPS\n", &*style);
    bool open = gui.Button({2, h - 22, w - 4, 20}, "Open GM");
    if (allowDrag) gui.DragWindow();
    startRect = gui.EndWindow();
    if (open) SetIsshowGM(true);
}

void GMCommandMobileConsole::DrawOpen(ConsoleGui& gui) {
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    Layout::SetColor tint(gui, kWhite);
    gui.BeginWindow(1, {0, 0, w, h}, "GM Command Tool");
    if (isShowLogOption) DrawLogOptions(gui, w, h);
    else DrawConsoleBody(gui, w, h);
    gui.EndWindow();
}

void GMCommandMobileConsole::DrawLogOptions(ConsoleGui& gui, float w, float h) {
    gui.Box({80, 100, w - 160, h - 200});
    Layout::Area area(gui, {100, 100, w - 200, h - 200});
    gui.LayoutLabel("Show Log option:");
    for (int i = 0; i < 5; ++i)
        if (gui.LayoutButton(kFilterButtons[i])) {
            ChooseFilter(static_cast<LogInfoFilter>(i));
            break;
        }
}

void GMCommandMobileConsole::DrawConsoleBody(ConsoleGui& gui, float w, float h) {
    gui.Box({20, 25, w - 40, 95});
    {
        Layout::Area area(gui, {30, 30, w - 60, 25});
        Layout::Horizontal row(gui);
        gui.LayoutLabel("Show Log Type");
        if (gui.LayoutButton(LogInfoFilterName(logInfo))) isShowLogOption = true;
    }
    gui.Label({30, 40, w - 60, 20}, std::string(120, '_'));
    gmCommandText = gui.TextArea({30, 70, w - 60, 20}, gmCommandText);
    bool execute = gui.Button({70, 95, w - 140, 25}, "Excecute Command");
    {
        Layout::Scroll scroll(gui, {20, 125, w - 40, h - 200}, scrollPosition);
        DrawLogList(gui);
    }
    gui.Box({20, h - 70, w - 40, 55});
    bool clear = false, toggleFull = false, close = false;
    {
        Layout::Area area(gui, {40, h - 60, w - 80, 55});
        Layout::Horizontal row(gui);
        clear = gui.LayoutButton("Clear Logs");
        toggleFull = gui.LayoutButton(isShowLogFull ? "Show Logs Normal" : "Show Logs Full  ");
        close = gui.LayoutButton("Close GM");
    }
    // Acting after the pass keeps this pass's groups balanced even when a command disables us.
    if (clear) ClearLogs();
    if (toggleFull) isShowLogFull = !isShowLogFull;
    if (close) SetIsshowGM(false);
    if (execute) ExecuteCommandLine();
}

void GMCommandMobileConsole::DrawLogList(ConsoleGui& gui) {
    // Copy only this page's entries: the lists grow for the whole run and we draw every frame.
    std::vector<LogInfo> page;
    int n = 0;
    {
        std::lock_guard lock(logMutex_);
        const auto& logs = dicLogs[logInfo];
        n = static_cast<int>(logs.size());
        for (int i : PageIndices(n, limitLog, indexPage)) page.push_back(logs[static_cast<size_t>(i)]);
    }
    ConsoleGuiStyle entryStyle;
    entryStyle.drawBackground = false;
    for (const LogInfo& info : page) {
        entryStyle.textColor = EntryColor(info.logType);
        gui.LayoutTextArea(EntryText(info, isShowLogFull), &entryStyle);
    }
    Layout::Horizontal row(gui);
    bool previous = indexPage > 0 && gui.LayoutButton("Previous Page");
    bool next = HasOlderPage(n, limitLog, indexPage) && gui.LayoutButton("Next Page");
    if (previous) PreviousPage();
    else if (next) NextPage();
}
