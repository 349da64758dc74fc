#include "song/PlaybackManager.h"

#include "data/PlayerLibrary.h"
#include "view/GameView.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/audio/AudioClip.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>

CADENCE_COMPONENT(PlaybackManager);

namespace {
// One handler for every load: a chart the reader refuses leaves the spawn times as they were.
void OnReaderError(const std::string& error) { engine::Debug::LogError("chart: " + error); }

}  // namespace

void PlaybackManager::DeclareFields(engine::FieldList<PlaybackManager>& f) {
    f("strUrl", &PlaybackManager::strUrl)("strMp3Url", &PlaybackManager::strMp3Url);
    f.Method("Init", &PlaybackManager::Init);
}

void PlaybackManager::SetPrefixUrl(const std::string& url) {
    if (url.empty()) {
        engine::Debug::LogWarning("PlaybackManager: empty content address ignored; keeping " + content.prefixUrl);
        return;
    }
    content.prefixUrl = url.back() == '/' ? url : url + "/";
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

std::string PlaybackManager::FileUrl(const std::string& absolutePath) {
    std::string url = "file://";
    size_t start = 0;
    while (start <= absolutePath.size()) {
        const size_t slash = absolutePath.find('/', start);
        url += PercentEncode(absolutePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        url += '/';
        start = slash + 1;
    }
    return url;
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
    content.contentFault.clear();
    content.unreachable.clear();
    StopRoutine("WaitForWWW");
    StopRoutine("GetAudioClip");
    Prepare();
    StartRoutine("WaitForWWW", WaitForWWW());
}

void PlaybackManager::Prepare() {
    if (SongReceiver* r = receiver.get()) r->NameLevel();
    session_ = LevelSession::Current();
    LoadUrlFromConfig();
}

std::shared_ptr<const LevelSession> PlaybackManager::Session() const {
    return session_ ? session_ : LevelSession::Current();
}

void PlaybackManager::LoadUrlFromConfig() {
    const std::shared_ptr<const LevelSession> session = Session();
    const std::string& n = session->levelName;
    // The player's own levels are read from their library, not from the content server.
    if (std::string chart, song; PlayerLibrary::ContentFiles(n, chart, song)) {
        strUrl = FileUrl(chart);
        strMp3Url = FileUrl(song);
        return;
    }
    if (session->entry) {
        strUrl = BuildUrl(content.prefixUrl, n, ".bin");
        strMp3Url = BuildUrl(content.prefixUrl, n, ".mp3");
        return;
    }
    if (strUrl.empty()) strUrl = content.prefixUrl + "default.bin";
    if (strMp3Url.empty()) strMp3Url = content.prefixUrl + "default.mp3";
    engine::Debug::LogWarning("PlaybackManager: level \"" + n + "\" is not in the catalogue; using " + strUrl +
                              " and " + strMp3Url);
}

engine::Routine PlaybackManager::WaitForWWW() { return Fetch(LevelDownload::File::Chart); }

engine::Routine PlaybackManager::GetAudioClip() { return Fetch(LevelDownload::File::Song); }

// The chart and the song come the same way: the request and its trace lines, a failure to reach the
// server (retried) told apart from an answer that is unusable (the content fault), and what arrived
// handed on to its own step.
engine::Routine PlaybackManager::Fetch(LevelDownload::File file) {
    // The download is owned by pending_ alone and the routine holds a plain pointer: our compiler
    // mishandles owning values kept across a co_await in some frames (they were released twice).
    // A retry's chart waits out what is left of its back-off (the request waits, so a headless run in
    // lockstep waits with it instead of spinning frames).
    const auto now = std::chrono::steady_clock::now();
    const double wait = file == LevelDownload::File::Chart && retryAt_ > now
                            ? std::chrono::duration<double>(retryAt_ - now).count() : 0.0;
    if (file == LevelDownload::File::Chart) attemptStart_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait));
    pending_ = LevelDownload::Start(file, file == LevelDownload::File::Song ? strMp3Url : strUrl, wait);
    LevelDownload* download = pending_.get();
    engine::Json started = {{"kind", download->kind()}, {"url", download->url()}, {"attempt", loadAttempt}};
    if (wait > 0) started["wait"] = wait;
    engine::Trace::Write("download_start", std::move(started));
    co_await engine::WaitUntil([download] { return download->isDone(); });
    switch (download->outcome()) {
        case LevelDownload::Outcome::Unreachable: OnDownloadFailed(download->failure()); co_return;
        case LevelDownload::Outcome::Unusable: OnContentFault(download->failure()); co_return;
        default: break;
    }
    if (file == LevelDownload::File::Song) OnSongArrived(*download);
    else OnChartArrived(*download);
}

void PlaybackManager::OnChartArrived(const LevelDownload& download) {
    contentFile = download.bytes();
    engine::Trace::Write("download_done", {{"kind", "chart"}, {"url", strUrl}, {"bytes", contentFile.size()},
                                           {"status", download.status()}});
    std::string chartError;
    if (!ReadNotesData(contentFile, &chartError)) {
        OnContentFault(strUrl + " is not a chart: " + chartError);
        return;
    }
    // A chart with no notes lays an empty course, won at once with full marks: it is no level.
    if (ListSpawnTime.empty()) {
        OnContentFault(strUrl + " has no notes on Easy");
        return;
    }
    // The notes are taken: the chart's bytes go with the download that fetched them.
    ReleaseDownload();
    StartRoutine("GetAudioClip", GetAudioClip());
}

bool PlaybackManager::ReadNotesData(const std::vector<uint8_t>& bytes, std::string* error) {
    bool ok = false;
    NoteGeneration::GetNotes(std::span<const uint8_t>(bytes.data(), bytes.size()), Session()->tab,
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

void PlaybackManager::OnSongArrived(const LevelDownload& download) {
    myClip = download.clip();
    engine::Trace::Write("download_done", {{"kind", "song"}, {"url", strMp3Url}, {"bytes", download.bytes().size()},
                                           {"status", download.status()}, {"length", myClip->length()}});
    ReleaseDownload();  // the clip has what it needs; the download's hold on the song goes now
    SongReceiver* bm = receiver.get();
    if (!bm) {
        engine::Debug::LogError("PlaybackManager: the level has no BattleManager; the game cannot open");
        return;
    }
    bm->SetAudioClip(myClip);
    bm->OnInit();
}

void PlaybackManager::ReleaseDownload() {
    pending_.reset();
    std::vector<uint8_t>().swap(contentFile);
}

void PlaybackManager::OnDownloadFailed(const std::string& what) {
    ReleaseDownload();
    engine::Debug::LogWarning("cannot connect " + what);
    engine::Trace::Write("download_failed", {{"error", what}, {"attempt", loadAttempt}});
    const auto now = std::chrono::steady_clock::now();
    if (failuresInARow_++ == 0) troubleSince_ = attemptStart_;
    // 3, 6, 12 ... s, capped: a server that is down is not asked again and again.
    const double wait = std::min(retries.longestWait, std::ldexp(retries.firstWait, std::min(failuresInARow_ - 1, 30)));
    const double trying = std::chrono::duration<double>(now - troubleSince_).count();
    if (retries.giveUpAfter > 0 && trying + wait > retries.giveUpAfter) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", trying);
        content.unreachable = "cannot reach the content server: " + what + " (" + std::to_string(failuresInARow_) +
                              " attempts in " + seconds + " s)";
        engine::Debug::LogError(content.unreachable);
        engine::Trace::Write("download_given_up", {{"error", what}, {"attempts", failuresInARow_}, {"seconds", trying}});
        return;
    }
    retryAt_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait));
    if (!GameView::Current().ShowNetworkMessage("cannot connect to server", float(wait), true)) {
        // No popup to close (a level opened on its own): the message would have closed itself after its
        // time and started the load over, so do just that.
        StartRoutine("RetryLater", RetryLater(float(wait)));
    }
}

void PlaybackManager::OnContentFault(const std::string& reason) {
    ReleaseDownload();
    StopRoutine("RetryLater");
    const std::shared_ptr<const LevelSession> session = Session();
    const std::string& level = session->levelName;
    const std::string text = level + " is unavailable: " + reason;
    content.contentFault = text;
    engine::Debug::LogError(text);
    engine::Trace::Write("content_failed", {{"level", level}, {"error", reason}, {"attempt", loadAttempt}});
    GameView::Current().ShowContentFault(text);
}

engine::Routine PlaybackManager::RetryLater(float seconds) {
    co_await engine::WaitForSecondsRealtime(seconds);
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
