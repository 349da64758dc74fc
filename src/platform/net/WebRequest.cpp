#include "platform/net/WebRequest.h"

#include "platform/Engine.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/InputFile.h"
#include "platform/Log.h"

namespace engine {
namespace {

constexpr int kWorkers = 4;

// libcurl, opened by the first request: it brings some thirty libraries (TLS, Kerberos, LDAP, SSH ...)
// that a command which downloads nothing should not have to load at start-up.
struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_wakeup) multi_wakeup;

    // The library once opened and started, or nullptr with why not in `error`.
    static const CurlLibrary* Get(std::string& error) {
        static std::once_flag once;
        static CurlLibrary lib;
        static bool ok = false;
        static std::string failure;
        std::call_once(once, [] { ok = lib.Open(failure); });
        if (!ok) error = failure;
        return ok ? &lib : nullptr;
    }

    // Wakes a worker's multi handle (only workers that opened the library have one).
    static void Wake(CURLM* multi) {
        std::string unused;
        if (const CurlLibrary* lib = Get(unused)) lib->multi_wakeup(multi);
    }

private:
    bool Open(std::string& error) {
        constexpr const char* kFile = "libcurl.so.4";
        // Kept for the life of the process: its worker connections and TLS state outlive any request.
        void* handle = dlopen(kFile, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* why = dlerror();
            error = std::string("cannot load ") + kFile + ": " + (why ? why : "unknown error");
            return false;
        }
        bool all = true;
        auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            if (!fn && all) error = std::string(kFile) + " has no " + name;
            all = all && fn;
        };
        find(global_init, "curl_global_init");
        find(easy_init, "curl_easy_init");
        find(easy_cleanup, "curl_easy_cleanup");
        find(easy_reset, "curl_easy_reset");
        find(easy_setopt, "curl_easy_setopt");
        find(easy_getinfo, "curl_easy_getinfo");
        find(easy_strerror, "curl_easy_strerror");
        find(multi_init, "curl_multi_init");
        find(multi_cleanup, "curl_multi_cleanup");
        find(multi_add_handle, "curl_multi_add_handle");
        find(multi_remove_handle, "curl_multi_remove_handle");
        find(multi_perform, "curl_multi_perform");
        find(multi_poll, "curl_multi_poll");
        find(multi_info_read, "curl_multi_info_read");
        find(multi_wakeup, "curl_multi_wakeup");
        if (!all) return false;
        if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            error = std::string(kFile) + " did not start";
            return false;
        }
        return true;
    }
};

std::atomic<long> gConnectTimeoutMs{10000};
// Set from a signal handler: lock-free, so storing it is async-signal-safe.
std::atomic<bool> gStopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<long> gStallSeconds{15};
std::atomic<long> gTotalSeconds{120};

constexpr long kMaxRedirects = 10;

bool IsFileUrl(const std::string& url) {
    return url.size() >= 7 && std::equal(url.begin(), url.begin() + 7, "file://",
                                         [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The local path of a file:// address (file:///PATH or file://localhost/PATH), its %XX escapes undone.
bool FilePath(const std::string& url, std::string& path) {
    std::string rest = url.substr(7);
    if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/') return false;
    rest = rest.substr(0, rest.find_first_of("?#"));
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size() || !std::isxdigit(static_cast<unsigned char>(rest[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(rest[i + 2])))
            return false;
        const char hex[3] = {rest[i + 1], rest[i + 2], 0};
        const char c = static_cast<char>(std::strtol(hex, nullptr, 16));
        if (c == '\0') return false;
        path += c;
        i += 2;
    }
    return true;
}

// What asking again cannot mend: the address, the redirects or the body broke a rule of the request.
bool BreaksARule(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:  // another scheme, also where a redirect leads
        case CURLE_URL_MALFORMAT:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_FILESIZE_EXCEEDED:     // a declared length past the limit
        case CURLE_BAD_CONTENT_ENCODING:  // a compressed body that does not unpack
            return true;
        default: return false;
    }
}

struct Transfer {
    size_t limit;
    std::vector<uint8_t>* body;
    bool tooLarge = false;
};

size_t OnBody(char* ptr, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const size_t limit = t->limit;
    std::vector<uint8_t>& body = *t->body;
    if (body.size() + n > limit) {
        t->tooLarge = true;
        body.clear();
        body.shrink_to_fit();
        return 0;  // ends the transfer with a write error
    }
    // Grown by doubling but never past the limit, so an endless body never holds much more than it.
    if (body.size() + n > body.capacity())
        body.reserve(std::min(limit, std::max(body.capacity() * 2, body.size() + n)));
    body.insert(body.end(), reinterpret_cast<uint8_t*>(ptr), reinterpret_cast<uint8_t*>(ptr) + n);
    return n;
}

}  // namespace

struct WebRequestPool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<WebRequest>> queue;
    std::vector<std::shared_ptr<WebRequest>> finished;
    std::vector<std::thread> threads;
    std::vector<CURLM*> multis;  // of the running workers, to wake them on shutdown
    std::condition_variable done;  // signalled whenever a request finishes
    int outstanding = 0;           // started and not yet finished
    bool lockstep = false;
    bool stopping = false;
    std::atomic<bool> cancelAll{false};

    static WebRequestPool& Instance() {
        static WebRequestPool* pool = new WebRequestPool();  // outlives static destructors
        return *pool;
    }

    void Start(std::shared_ptr<WebRequest> request) {
        // libcurl is opened and started here, on the caller's thread, before any worker uses it: a process
        // that ends (a test, a short command) while a worker is still inside dlopen or curl_global_init
        // crashes in the library's own start-up as static destructors run beneath it. A file:// address
        // is read by our own reader, so a game on local content never loads it.
        if (!IsFileUrl(request->url_)) {
            std::string unused;
            CurlLibrary::Get(unused);
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (threads.empty()) {
            stopping = false;
            cancelAll = false;
            for (int i = 0; i < kWorkers; ++i) threads.emplace_back([this] { Work(); });
        }
        queue.push_back(std::move(request));
        ++outstanding;
        wake.notify_one();
    }

    void Work() {
        std::string noCurl;
        const CurlLibrary* curl = nullptr;
        CURLM* multi = nullptr;
        CURL* easy = nullptr;  // kept per worker: its connection cache serves the next request
        // The worker's handles, made by its first request that needs libcurl.
        auto openCurl = [&] {
            if (curl || !noCurl.empty()) return;
            curl = CurlLibrary::Get(noCurl);
            if (!curl) return;
            multi = curl->multi_init();
            easy = curl->easy_init();
            std::lock_guard<std::mutex> lock(mutex);
            multis.push_back(multi);
        };
        for (;;) {
            std::shared_ptr<WebRequest> request;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (stopping) break;
                request = std::move(queue.front());
                queue.pop_front();
            }
            // Nothing a download does may end the process: whatever it throws (a song too big for memory,
            // say) is a failed download.
            try {
                if (IsFileUrl(request->url_)) {
                    ReadLocal(*request);
                } else if (openCurl(), curl) {
                    Run(*curl, *request, multi, easy);
                } else {
                    request->result_.networkError = true;
                    request->result_.error = noCurl;
                }
            } catch (const std::exception& e) {
                Fail(*request, e.what());
            } catch (...) {
                Fail(*request, "unknown exception");
            }
            std::lock_guard<std::mutex> lock(mutex);
            finished.push_back(std::move(request));
            --outstanding;
            done.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::erase(multis, multi);
        }
        if (curl) {
            curl->easy_cleanup(easy);
            curl->multi_cleanup(multi);
        }
    }

    static void Fail(WebRequest& request, const std::string& what) {
        WebRequest::Result& r = request.result_;
        r.data.clear();
        r.data.shrink_to_fit();
        r.body.reset();
        r.error = "download failed: " + what;
    }

    bool Cancelled(const WebRequest& request) const { return request.abort_ || cancelAll || gStopAsked; }

    // A retry's wait before it starts: real time, ended early by a cancel.
    bool WaitToStart(const WebRequest& request) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point due =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(request.startAfter_));
        const Clock::duration step = std::chrono::milliseconds(20);
        while (!Cancelled(request) && Clock::now() < due) std::this_thread::sleep_for(std::min(step, due - Clock::now()));
        return !Cancelled(request);
    }

    // A file:// address: the file read whole, a regular file only (a FIFO or a device would never end),
    // its size known up front so the body is held once.
    void ReadLocal(WebRequest& request) {
        WebRequest::Result& r = request.result_;
        r.networkError = true;
        if (!WaitToStart(request)) {
            r.error = "Request aborted";
            return;
        }
        std::string path;
        if (!FilePath(request.url_, path)) {
            r.refused = true;
            r.error = "a malformed file:// address";
            return;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            r.error = "cannot open " + path + ": " + std::strerror(errno);
            return;
        }
        struct stat st {};
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (!regular) {
            ::close(fd);
            r.error = path + " is not a regular file";
            return;
        }
        if (static_cast<uint64_t>(st.st_size) > request.maxBytes_) {
            ::close(fd);
            r.refused = true;
            r.error = "response larger than " + SizeText(request.maxBytes_);
            return;
        }
        r.data.resize(static_cast<size_t>(st.st_size));
        size_t have = 0;
        for (;;) {
            if (have == r.data.size()) {
                // The file grew while it was read: one byte more tells whether past the limit.
                if (have >= request.maxBytes_ + 1) break;
                r.data.resize(std::min(request.maxBytes_ + 1, have + (64u << 10)));
            }
            const ssize_t n = ::read(fd, r.data.data() + have, r.data.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int e = errno;
                ::close(fd);
                r.data = {};
                r.error = "cannot read " + path + ": " + std::strerror(e);
                return;
            }
            if (n == 0) break;
            have += size_t(n);
        }
        ::close(fd);
        r.data.resize(have);
        if (have > request.maxBytes_) {
            r.data = {};
            r.refused = true;
            r.error = "response larger than " + SizeText(request.maxBytes_);
            return;
        }
        r.networkError = false;
        if (request.onBody_) {
            r.body = std::make_shared<const std::vector<uint8_t>>(std::move(r.data));
            r.data = {};
            r.error = request.onBody_(r.body);
        }
    }

    void Run(const CurlLibrary& curl, WebRequest& request, CURLM* multi, CURL* easy) {
        WebRequest::Result& r = request.result_;
        if (!WaitToStart(request)) {
            r.networkError = true;
            r.error = "Request aborted";
            return;
        }
        char errorBuffer[CURL_ERROR_SIZE] = {0};
        Transfer transfer{request.maxBytes_, &r.data};
        curl.easy_reset(easy);
        curl.easy_setopt(easy, CURLOPT_URL, request.url_.c_str());
        curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl.easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        // A declared length past the limit ends the request before any of the body comes.
        curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes_));
        curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, gConnectTimeoutMs.load());
        // A stall: less than one byte a second for the whole stall time.
        curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, gStallSeconds.load());
        // A server that drips a few bytes a second never stalls; the whole download has a limit too.
        curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, gTotalSeconds.load() * 1000L);
        curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl.easy_setopt(easy, CURLOPT_USERAGENT, "CadenceRun/1.0");
        curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
        curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

        {
            std::lock_guard<std::mutex> lock(request.wakeMutex_);
            request.wakeHandle_ = multi;
        }
        curl.multi_add_handle(multi, easy);
        bool aborted = false;
        CURLcode code = CURLE_OK;
        for (;;) {
            int running = 0;
            curl.multi_perform(multi, &running);
            if (!running) break;
            if (Cancelled(request)) {
                aborted = true;
                break;
            }
            curl.multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        if (!aborted) {
            int left = 0;
            while (CURLMsg* msg = curl.multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) code = msg->data.result;
            }
        }
        curl.multi_remove_handle(multi, easy);
        {
            std::lock_guard<std::mutex> lock(request.wakeMutex_);
            request.wakeHandle_ = nullptr;
        }

        long status = 0;
        curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (aborted) {
            r.networkError = true;
            r.error = "Request aborted";
            return;
        }
        if (code != CURLE_OK) {
            r.networkError = true;
            r.refused = transfer.tooLarge || BreaksARule(code);
            if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                r.error = "response larger than " + SizeText(request.maxBytes_);
            } else {
                r.error = curl.easy_strerror(code);
                if (errorBuffer[0]) r.error += std::string(": ") + errorBuffer;
            }
            r.responseCode = status;
            return;
        }
        r.responseCode = status;
        if (status >= 400) {
            r.error = "HTTP error " + std::to_string(status);
            return;
        }
        if (request.onBody_) {
            r.body = std::make_shared<const std::vector<uint8_t>>(std::move(r.data));
            r.data = {};
            r.error = request.onBody_(r.body);
        }
    }
};

WebRequest::WebRequest(std::string url, size_t maxBytes, BodyStep onBody, double startAfter)
    : url_(std::move(url)), maxBytes_(maxBytes), onBody_(std::move(onBody)), startAfter_(startAfter) {}

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url, size_t maxBytes, BodyStep onBody, double startAfter) {
    auto request = std::make_shared<WebRequest>(url, maxBytes, std::move(onBody), startAfter);
    WebRequestPool::Instance().Start(request);
    return request;
}

bool WebRequest::CheckAddress(const std::string& url, std::string& why) {
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7F) {
            why = "an address holds no blanks or control characters";
            return false;
        }
    }
    const size_t colon = url.find("://");
    std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "http" && scheme != "https" && scheme != "file") {
        why = colon == std::string::npos ? "not an address (http://, https:// or file://)"
                                         : "\"" + scheme + "://\" addresses cannot be fetched (http://, https:// or file://)";
        return false;
    }
    if (scheme == "file") return true;
    const size_t start = colon + 3;
    const std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    std::string host = authority.substr(authority.find('@') == std::string::npos ? 0 : authority.find('@') + 1);
    std::string port;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos || (close + 1 < host.size() && host[close + 1] != ':')) {
            why = "a malformed address: the host's brackets do not close";
            return false;
        }
        if (close + 1 < host.size()) port = host.substr(close + 2);
        host = host.substr(0, close + 1);
    } else if (const size_t p = host.find(':'); p != std::string::npos) {
        port = host.substr(p + 1);
        host = host.substr(0, p);
    }
    if (host.empty() || host == "[]") {
        why = "a malformed address: no host";
        return false;
    }
    const bool digits = std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
    if (authority.back() == ':' || !digits || port.size() > 5 || (!port.empty() && std::stol(port) > 65535)) {
        why = "a malformed address: the port must be a number up to 65535";
        return false;
    }
    return true;
}

bool WebRequest::Await(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done_) {
        PumpCompletions();
        if (done_) break;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void WebRequest::Abort() {
    if (done_) return;
    abort_ = true;
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (wakeHandle_) CurlLibrary::Wake(static_cast<CURLM*>(wakeHandle_));
}

const std::vector<uint8_t>& WebRequest::data() const {
    static const std::vector<uint8_t> none;
    return data_ ? *data_ : none;
}

void WebRequest::Publish() {
    networkError_ = result_.networkError;
    refused_ = result_.refused;
    responseCode_ = result_.responseCode;
    error_ = std::move(result_.error);
    data_ = result_.body ? std::move(result_.body) : std::make_shared<const std::vector<uint8_t>>(std::move(result_.data));
    done_ = true;
}

void WebRequest::PumpCompletions() {
    WebRequestPool& pool = WebRequestPool::Instance();
    std::vector<std::shared_ptr<WebRequest>> finished;
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        // Headless runs keep simulated time and downloads in step: a frame does not start until every
        // request has its answer, so a run is the same frame for frame however fast the machine is.
        // The requests' own connect and stall timeouts bound the wait.
        // A stop request ends the wait at once: a slow download must not keep a stopped run going.
        if (pool.lockstep) {
            while (!(pool.outstanding <= 0 || pool.threads.empty()) && !gStopAsked)
                pool.done.wait_for(lock, std::chrono::milliseconds(20));
        }
        finished.swap(pool.finished);
    }
    for (auto& request : finished) request->Publish();
}

void WebRequest::CancelFromSignal() { gStopAsked = true; }

void WebRequest::ShutdownAll() {
    WebRequestPool& pool = WebRequestPool::Instance();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stopping = true;
        pool.cancelAll = true;
        for (CURLM* multi : pool.multis) CurlLibrary::Wake(multi);
        threads.swap(pool.threads);
        pool.wake.notify_all();
    }
    for (std::thread& t : threads) t.join();
    gStopAsked = false;
    std::deque<std::shared_ptr<WebRequest>> never;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        never.swap(pool.queue);
    }
    for (auto& request : never) {
        request->result_.networkError = true;
        request->result_.error = "Request aborted";
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.finished.push_back(request);
        --pool.outstanding;
    }
    PumpCompletions();
}

void WebRequest::SetTimeouts(double connectSeconds, long stallSeconds, long totalSeconds) {
    gConnectTimeoutMs = long(connectSeconds * 1000.0);
    gStallSeconds = stallSeconds;
    gTotalSeconds = totalSeconds;
}

void WebRequest::ResetTimeouts() { SetTimeouts(10.0, 15, 120); }

void WebRequest::SetLockstep(bool on) {
    WebRequestPool& pool = WebRequestPool::Instance();
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.lockstep = on;
}

void AddWebRequestModule() {
    AddEngineModule(
        "web requests", [] { AddEngineSystem(FramePhase::Input, "finished downloads", [] { WebRequest::PumpCompletions(); }); },
        [] { WebRequest::ShutdownAll(); });
}

}  // namespace engine
