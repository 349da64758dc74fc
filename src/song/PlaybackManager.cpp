#include "song/PlaybackManager.h"

#include "data/ConfigManager.h"
#include "data/PlayerLibrary.h"
#include "gameplay/BattleManager.h"
#include "gameplay/GameLinks.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/net/WebRequest.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstdlib>

CADENCE_COMPONENT(PlaybackManager);

namespace {
// One handler for every load: a chart the reader refuses leaves the spawn times as they were.
void OnReaderError(const std::string& error) { engine::Debug::LogError("chart: " + error); }

std::string FailureText(const engine::WebRequest& r) {
    if (r.isNetworkError()) return r.error().empty() ? "no answer from " + r.url() : r.error();
    if (r.isHttpError()) return "HTTP " + std::to_string(r.responseCode()) + " from " + r.url();
    return r.error().empty() ? "the song from " + r.url() + " cannot be decoded" : r.error();
}
}  // namespace

void PlaybackManager::DeclareFields(engine::FieldList<PlaybackManager>& f) {
    f("strUrl", &PlaybackManager::strUrl)("strMp3Url", &PlaybackManager::strMp3Url);
    f.Method("Init", &PlaybackManager::Init);
}

void PlaybackManager::SetPrefixUrl(const std::string& url) {
    if (url.empty()) {
        engine::Debug::LogWarning("PlaybackManager: empty content address ignored; keeping " + prefixUrl);
        return;
    }
    prefixUrl = url.back() == '/' ? url : url + "/";
}

std::string PlaybackManager::PercentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string PlaybackManager::BuildUrl(const std::string& prefix, const std::string& levelName,
                                      const std::string& extension) {
    return prefix + PercentEncode(levelName) + extension;
}

void PlaybackManager::Awake() { instance = this; }

bool PlaybackManager::IsDownloading() const { return pending_ && !pending_->isDone(); }

void PlaybackManager::Start() { Init(); }

// A load cut short (the scene is left mid-download) must not leave its request running.
void PlaybackManager::OnDestroy() {
    if (pending_ && !pending_->isDone()) pending_->Abort();
    pending_.reset();
}

void PlaybackManager::Init() {
    ++loadAttempt;
    StopRoutine("WaitForWWW");
    StopRoutine("GetAudioClip");
    Prepare();
    StartRoutine("WaitForWWW", WaitForWWW());
}

void PlaybackManager::Prepare() {
    BattleManager::SetCurSceneName();
    LoadUrlFromConfig();
}

void PlaybackManager::LoadUrlFromConfig() {
    const std::string& n = gamelinks::CurSceneName();
    // The player's own levels are read from their library, not from the content server.
    if (PlayerLibrary::ContentUrls(n, strUrl, strMp3Url)) return;
    if (ConfigManager::dicSceneCfg.Contains(n)) {
        strUrl = BuildUrl(prefixUrl, n, ".bin");
        strMp3Url = BuildUrl(prefixUrl, n, ".mp3");
        return;
    }
    if (strUrl.empty()) strUrl = prefixUrl + "default.bin";
    if (strMp3Url.empty()) strMp3Url = prefixUrl + "default.mp3";
    engine::Debug::LogWarning("PlaybackManager: level \"" + n + "\" is not in the catalogue; using " + strUrl +
                              " and " + strMp3Url);
}

engine::Routine PlaybackManager::WaitForWWW() {
    // The request is owned by pending_ alone and the routine holds a plain pointer: our compiler
    // mishandles owning values kept across a co_await in some frames (they were released twice).
    pending_ = engine::WebRequest::Get(strUrl);
    engine::WebRequest* req = pending_.get();
    engine::Trace::Write("download_start", {{"kind", "chart"}, {"url", strUrl}, {"attempt", loadAttempt}});
    co_await engine::WaitUntil([req] { return req->isDone(); });
    // An error page is neither a chart nor a song: an HTTP error counts as a failed download.
    if (req->isNetworkError() || req->isHttpError()) {
        OnDownloadFailed(FailureText(*req));
        co_return;
    }
    contentFile = req->data();
    engine::Trace::Write("download_done", {{"kind", "chart"}, {"url", strUrl}, {"bytes", contentFile.size()},
                                           {"status", req->responseCode()}});
    // A page served with status 200 in place of the chart (a portal, a maintenance page) is no chart
    // either: laying it would open a game with no course and a free win.
    std::string chartError;
    if (!ReadNotesData(contentFile, &chartError)) {
        OnDownloadFailed("the chart from " + strUrl + " cannot be read: " + chartError);
        co_return;
    }
    StartRoutine("GetAudioClip", GetAudioClip());
}

bool PlaybackManager::ReadNotesData(const std::vector<uint8_t>& bytes, std::string* error) {
    bool ok = false;
    NoteGeneration::GetNotes(std::span<const uint8_t>(bytes.data(), bytes.size()), NoteTab::Easy,
                             [this, &ok](const std::vector<NoteData>& notes, float tempo) {
                                 ok = true;
                                 GetData(notes, tempo);
                             },
                             [error](const std::string& e) {
                                 OnReaderError(e);
                                 if (error) *error = e;
                             });
    return ok;
}

void PlaybackManager::GetData(const std::vector<NoteData>& notes, float /*tempo*/) {
    ListSpawnTime.clear();
    ListSpawnTime.reserve(notes.size());
    for (const auto& n : notes) ListSpawnTime.push_back(n.timeAppear);
    engine::Debug::Log(nlohmann::json(ListSpawnTime).dump());
    engine::Trace::Write("notes", {{"count", ListSpawnTime.size()}});
}

engine::Routine PlaybackManager::GetAudioClip() {
    pending_ = engine::WebRequest::GetAudioClip(strMp3Url);
    engine::WebRequest* req = pending_.get();
    engine::Trace::Write("download_start", {{"kind", "song"}, {"url", strMp3Url}, {"attempt", loadAttempt}});
    co_await engine::WaitUntil([req] { return req->isDone(); });
    if (req->isNetworkError() || req->isHttpError() || !req->audioClip()) {
        OnDownloadFailed(FailureText(*req));
        co_return;
    }
    myClip = req->audioClip();
    engine::Trace::Write("download_done", {{"kind", "song"}, {"url", strMp3Url}, {"bytes", req->data().size()},
                                           {"status", req->responseCode()}, {"length", myClip->length()}});
    BattleManager* bm = BattleManager::instance.get();
    if (!bm) {
        engine::Debug::LogError("PlaybackManager: the level has no BattleManager; the game cannot open");
        co_return;
    }
    bm->SetAudioClip(myClip);
    bm->OnInit();
}

void PlaybackManager::OnDownloadFailed(const std::string& what) {
    engine::Debug::LogWarning("cannot connect " + what);
    engine::Trace::Write("download_failed", {{"error", what}, {"attempt", loadAttempt}});
    if (!gamelinks::ShowNetworkMessage("cannot connect to server", 3, true)) {
        // No popup to close (a level opened on its own): the message would have closed itself after three
        // seconds and started the load over, so do just that.
        StartRoutine("RetryLater", RetryLater());
    }
}

engine::Routine PlaybackManager::RetryLater() {
    co_await engine::WaitForSecondsRealtime(3);
    Init();
}

std::chrono::seconds PlaybackManager::GetTimeSpan(const std::string& text) {
    auto readWhole = [](const std::string& piece) -> long {
        size_t b = piece.find_first_not_of(" \t");
        size_t e = piece.find_last_not_of(" \t");
        if (b == std::string::npos) return 0;
        std::string t = piece.substr(b, e - b + 1);
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        if (end != t.c_str() + t.size() || errno == ERANGE) return 0;
        return v;
    };
    size_t colon = text.find(':');
    long minutes = readWhole(text.substr(0, colon));
    long seconds = 0;
    if (colon != std::string::npos) {
        std::string rest = text.substr(colon + 1);
        seconds = readWhole(rest.substr(0, rest.find(':')));
    }
    return std::chrono::seconds(minutes * 60 + seconds);
}
