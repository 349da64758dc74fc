#include "song/LevelDownload.h"

#include "platform/InputFile.h"
#include "platform/audio/AudioClip.h"
#include "platform/net/WebRequest.h"

namespace {

// The clip is named after its file: "OdeToJoy" for .../OdeToJoy.mp3?v=2.
std::string ClipName(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) path = path.substr(slash + 1);
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot > 0) path = path.substr(0, dot);
    return path;
}

}  // namespace

LevelDownload::LevelDownload(File file, std::shared_ptr<engine::WebRequest> request,
                             std::shared_ptr<std::shared_ptr<engine::AudioClip>> clip)
    : file_(file), request_(std::move(request)), clip_(std::move(clip)) {}

std::shared_ptr<LevelDownload> LevelDownload::Start(File file, const std::string& url, double startAfter) {
    auto clip = std::make_shared<std::shared_ptr<engine::AudioClip>>();
    std::shared_ptr<engine::WebRequest> request;
    if (file == File::Song) {
        // A song is an MP3 of a few MB; the clip keeps the downloaded bytes rather than a copy of them.
        auto decode = [clip, name = ClipName(url)](const std::shared_ptr<const std::vector<uint8_t>>& body) {
            std::string why;
            *clip = engine::AudioClip::FromMp3(body, why, name);
            return *clip ? std::string() : "audio could not be decoded: " + why;
        };
        request = engine::WebRequest::Get(url, engine::limits::kSong, decode, startAfter);
    } else {
        request = engine::WebRequest::Get(url, engine::limits::kChart, {}, startAfter);
    }
    return std::make_shared<LevelDownload>(file, std::move(request), std::move(clip));
}

const std::string& LevelDownload::url() const { return request_->url(); }
bool LevelDownload::isDone() const { return request_->isDone(); }
const std::vector<uint8_t>& LevelDownload::bytes() const { return request_->data(); }
long LevelDownload::status() const { return request_->responseCode(); }
void LevelDownload::Abort() { request_->Abort(); }
bool LevelDownload::Await(double seconds) { return request_->Await(seconds); }

LevelDownload::Outcome LevelDownload::outcome() const {
    const engine::WebRequest& r = *request_;
    if (!r.isDone()) return Outcome::Waiting;
    // A failure to reach the server is worth retrying; anything the server (or the local content folder)
    // did answer with, and a download that broke its rules (too long, too many redirects, an address it
    // cannot fetch), is the content's own fault.
    if (r.isNetworkError() && !r.isRefused() && r.url().rfind("file://", 0) != 0) return Outcome::Unreachable;
    if (r.isNetworkError() || r.isHttpError() || (file_ == File::Song && !*clip_)) return Outcome::Unusable;
    return Outcome::Arrived;
}

std::string LevelDownload::failure() const {
    const engine::WebRequest& r = *request_;
    switch (outcome()) {
        case Outcome::Unreachable: return r.error().empty() ? "no answer from " + r.url() : r.error();
        case Outcome::Unusable:
            if (r.isHttpError()) return "HTTP " + std::to_string(r.responseCode()) + " for " + r.url();
            if (r.isNetworkError()) return "cannot read " + r.url() + (r.error().empty() ? "" : " (" + r.error() + ")");
            return r.url() + " is not " + (file_ == File::Song ? "a song" : "a chart") +
                   (r.error().empty() ? "" : ": " + r.error());
        default: return {};
    }
}
