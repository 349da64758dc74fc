#pragma once
// Fetches what one level needs from the content server: the chart (turned into the spawn times the
// course is laid on) and then the song, which it hands to the game controller to open the game. A failed
// download shows the network message, whose closing starts the whole load over.
#include "level/LevelLinks.h"
#include "level/LevelSession.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"
#include "song/ContentReader.h"
#include "song/LevelDownload.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class AudioClip;
}

// What the loaded song is handed to: the game controller, which opens the game with it.
class SongReceiver {
public:
    virtual ~SongReceiver() = default;
    // Hands down the level scene's own session when the build does not start levels from the song list.
    virtual void NameLevel() = 0;
    virtual void SetAudioClip(std::shared_ptr<engine::AudioClip> clip) = 0;
    virtual void OnInit() = 0;
};

class PlaybackManager : public engine::Component {
public:
    static inline engine::Ref<PlaybackManager> instance;
    // The level's controller puts itself here as it wakes; empty once it has gone.
    static inline LevelLink<SongReceiver> receiver;
    struct Content {
        // Base address of every level file; always ends with a slash. The app sets it from --cdn or the
        // settings, else the shipped cdn/ folder.
        std::string prefixUrl = "http://localhost/cadencerun/";
        // What made the current level's content unusable ("NAME is unavailable: REASON"), empty while its
        // load goes well; drivers of a run end it with this message.
        std::string contentFault;
        // Why the load gave up on a server it could not reach ("cannot reach the content server: ..."),
        // empty while it keeps trying; drivers of a run end it with this message.
        std::string unreachable;
        void Reset() { *this = Content{}; }
    };
    static Content content;
    // How a load that cannot reach the server tries again: after firstWait seconds of real time, then
    // twice as long each time up to longestWait. With giveUpAfter (seconds) it stops once the next try
    // would come later than that after the first failed one (driven runs); 0 keeps trying (a player).
    struct Retries {
        double firstWait = 3;
        double longestWait = 48;
        double giveUpAfter = 0;
        void Reset() { *this = Retries{}; }
    };
    static Retries retries;

    // Used for a level that is not in the catalogue; empty means prefixUrl + "default.bin" / ".mp3".
    std::string strUrl;
    std::string strMp3Url;
    std::vector<float> ListSpawnTime;
    std::vector<uint8_t> contentFile;
    std::shared_ptr<engine::AudioClip> myClip;
    // How many loads this object has started (1 for the first, +1 for every retry).
    int loadAttempt = 0;

    // Sets the base address, adding the final slash when it is missing.
    static void SetPrefixUrl(const std::string& url);
    // The address of one level file: base + percent-encoded level name + extension.
    static std::string BuildUrl(const std::string& prefix, const std::string& levelName, const std::string& extension);
    static std::string PercentEncode(const std::string& text);
    // A file:// address of a file on this machine, each part of its path escaped.
    static std::string FileUrl(const std::string& absolutePath);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void Init();
    // Takes the session handed down (after the receiver has named a level opened on its own) and the
    // addresses of its chart and song.
    void Prepare();
    // The session this load is for: the one taken at preparation, before that the one handed down.
    std::shared_ptr<const LevelSession> Session() const;
    void LoadUrlFromConfig();
    engine::Routine WaitForWWW();
    // False (the reason in `error`) when the bytes are no chart, e.g. an error page served as one.
    bool ReadNotesData(const std::vector<uint8_t>& bytes, std::string* error = nullptr);
    void GetData(const std::vector<NoteData>& notes, float tempo);
    engine::Routine GetAudioClip();
    static std::chrono::seconds GetTimeSpan(const std::string& text);

    // A download of this load is on its way (drivers that run frames faster than real time wait on it).
    bool IsDownloading() const;
    // Bytes of a finished download still held (none once its routine has ended).
    bool HoldsDownload() const { return pending_ != nullptr || !contentFile.empty(); }
    // The level's content is unusable (an error status, a body that is no chart or no song, a chart that
    // lays nothing): said with the level and the reason, and no retry, since the answer would be the same.
    void OnContentFault(const std::string& reason);

    static void DeclareFields(engine::FieldList<PlaybackManager>& f);

private:
    std::shared_ptr<const LevelSession> session_;
    std::shared_ptr<LevelDownload> pending_;
    // One routine fetches either file; WaitForWWW and GetAudioClip are its two uses.
    engine::Routine Fetch(LevelDownload::File file);
    void OnChartArrived(const LevelDownload& download);
    void OnSongArrived(const LevelDownload& download);
    void ReleaseDownload();
    void OnDownloadFailed(const std::string& what);
    engine::Routine RetryLater(float seconds);
    // Connection failures of this load in a row, when the first failed attempt began, when the current
    // attempt's first request starts, and when the next attempt may start (real time).
    int failuresInARow_ = 0;
    std::chrono::steady_clock::time_point troubleSince_, attemptStart_, retryAt_;
};
// Out of the class: a record's member defaults are complete only once the class is.
inline PlaybackManager::Content PlaybackManager::content;
inline PlaybackManager::Retries PlaybackManager::retries;
