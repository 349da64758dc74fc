#pragma once
// One of a level's two files on its way from the content server: the chart as bytes, or the song, which
// the audio library decodes from the bytes the download hands over (on the download's worker, as soon as
// all of it has arrived). It also says what the answer means for the level: the file arrived, the server
// could not be reached (worth asking again), or what came is unusable (an error status, a page that is
// no song, a body past its limit, a redirect loop: the content's fault, and asking again brings the same
// answer). The game's song loader, the content check and the course command all fetch through it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class AudioClip;
class WebRequest;
}

class LevelDownload {
public:
    enum class File { Chart, Song };
    enum class Outcome { Waiting, Arrived, Unreachable, Unusable };

    // Starts the download, at once or after `startAfter` seconds of real time (a retry backing off).
    static std::shared_ptr<LevelDownload> Start(File file, const std::string& url, double startAfter = 0);

    File file() const { return file_; }
    const char* kind() const { return file_ == File::Song ? "song" : "chart"; }
    const std::string& url() const;
    // Main thread only; done once the frame loop (or Await) has published the answer.
    bool isDone() const;
    Outcome outcome() const;
    // Unreachable: what went wrong on the way. Unusable: the level's fault as the player is told it
    // ("HTTP 404 for URL", "URL is not a song: ..."). Empty otherwise.
    std::string failure() const;
    // The body as it came (a song's bytes are its clip's).
    const std::vector<uint8_t>& bytes() const;
    long status() const;
    // The song, once it has arrived and decoded; null for a chart or a failed download.
    std::shared_ptr<engine::AudioClip> clip() const { return isDone() ? *clip_ : nullptr; }
    const engine::WebRequest& request() const { return *request_; }

    // Cancels the download; it ends as unreachable ("Request aborted").
    void Abort();
    // Waits for the answer with no frame loop around it, at most `seconds` of real time (false).
    bool Await(double seconds);

    LevelDownload(File file, std::shared_ptr<engine::WebRequest> request,
                  std::shared_ptr<std::shared_ptr<engine::AudioClip>> clip);

private:
    File file_;
    std::shared_ptr<engine::WebRequest> request_;
    // Written by the worker's body step before the answer is published, read on the main thread after.
    std::shared_ptr<std::shared_ptr<engine::AudioClip>> clip_;
};
