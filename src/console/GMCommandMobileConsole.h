#pragma once
// The developer console drawn over the game. Closed, it is a small draggable box with the frame rate
// and an "Open GM" button; open, it fills the screen with the command line, "Excecute Command" and a
// paged list of the engine's log entries of one kind. It lives for the whole run; the start-up hides
// its object unless the build settings switch the tool on.
#include "console/ConsoleGui.h"
#include "console/GMCommand.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Routine.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class LogInfoFilter : int { VERBOSE = 0, INFO = 1, WARNING = 2, ERROR = 3, EXCEPTION = 4 };

const char* LogInfoFilterName(LogInfoFilter f);  // "VERBOSE", "INFO", ...

struct LogInfo {
    std::string logString;
    std::string logTrace;
    engine::LogType logType = engine::LogType::Log;
};

class GMCommandMobileConsole : public engine::Component {
public:
    // ---- set on the scene object ----
    bool render = true;
    engine::Ref<engine::GameObject> objUIBackground;
    ConsoleRect startRect{80, 40, 75, 50};
    bool allowDrag = true;
    std::string skin;  // kept for content; the console draws with the front-end's own look
    float frequency = 0.5f;
    int limitLog = 20;
    std::string gmCommandText = "help";

    // ---- state ----
    float accum = 0;
    int frames = 0;
    engine::Color color{1, 1, 1, 1};
    std::optional<ConsoleGuiStyle> style;  // made on first draw
    std::string sFPS;
    int indexPage = 0;
    bool isshowGM = false;
    bool isShowLogOption = false;
    bool isShowLogFull = false;
    engine::Vector2 scrollPosition{0, 0};
    LogInfoFilter logInfo = LogInfoFilter::VERBOSE;
    std::map<LogInfoFilter, std::vector<LogInfo>> dicLogs = EmptyLogs();
    // Entries kept per kind; older ones are dropped.
    static constexpr size_t kMaxLogsPerFilter = 1000;

    // The command object every console shares; made by the first console.
    static inline std::unique_ptr<GMCommand> cmdInstance;

    bool IsshowGM() const { return isshowGM; }
    void SetIsshowGM(bool show);

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

    // One immediate-mode GUI pass (does nothing unless `render` is set).
    void OnGUI(ConsoleGui& gui);
    // Draws every live, enabled console; the front-end calls this in each GUI pass.
    static void DrawAll(ConsoleGui& gui);

    // The engine's log callback.
    void OnLogCallback(const std::string& message, const std::string& stackTrace, engine::LogType type);
    static LogInfoFilter FilterFor(engine::LogType type);

    // "Excecute Command": runs the command line and logs its result as a warning.
    void ExecuteCommandLine();
    void ChooseFilter(LogInfoFilter filter);
    void ClearLogs();
    void NextPage();
    void PreviousPage();

    // Indices of the entries page `page` of `count` entries shows (newest first), and whether pages
    // towards the older entries remain.
    static std::vector<int> PageIndices(int count, int limit, int page);
    static bool HasOlderPage(int count, int limit, int page);
    // The text of one entry in the list.
    static std::string EntryText(const LogInfo& info, bool full);
    static engine::Color EntryColor(engine::LogType type);
    // Takes one frame-rate reading from what accumulated since the last one.
    void TakeReading();

    // A copy of the entries under one filter (the log callback may come from another thread).
    std::vector<LogInfo> LogsOf(LogInfoFilter filter) const;
    int CountOf(LogInfoFilter filter) const;

    // Makes the shared command object and registers its commands, once.
    static GMCommand& EnsureCommandInstance();

    static void DeclareFields(engine::FieldList<GMCommandMobileConsole>& f);

private:
    static std::map<LogInfoFilter, std::vector<LogInfo>> EmptyLogs();
    engine::Routine FrameRateRoutine();
    void DrawClosed(ConsoleGui& gui);
    void DrawOpen(ConsoleGui& gui);
    void DrawLogOptions(ConsoleGui& gui, float w, float h);
    void DrawConsoleBody(ConsoleGui& gui, float w, float h);
    void DrawLogList(ConsoleGui& gui);

    int listenerId_ = 0;
    mutable std::mutex logMutex_;
};
