#pragma once
// Serving on 127.0.0.1 from a test: a port nobody listens on, and an HTTP server (plain or TLS) that
// serves on a thread of its own until it is stopped or destroyed.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

// A loopback port bound and released again: nothing listens there, so connecting to it is refused until
// a server takes it. -1 when no port could be had.
inline int ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(s);
    return ok ? ntohs(a.sin_port) : -1;
}

// Handlers go on server before Start; Start binds 127.0.0.1 (the port given, or any free one) and
// returns once the server answers, with its port (-1 when it cannot bind).
template <class Server = httplib::Server>
class BasicLoopbackServer {
public:
    template <class... Args>
    explicit BasicLoopbackServer(Args&&... args) : server(std::forward<Args>(args)...) {}
    ~BasicLoopbackServer() { Stop(); }
    BasicLoopbackServer(const BasicLoopbackServer&) = delete;
    BasicLoopbackServer& operator=(const BasicLoopbackServer&) = delete;

    int Start(int wanted = 0) {
        if (wanted > 0) port_ = server.bind_to_port("127.0.0.1", wanted) ? wanted : -1;
        else port_ = server.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return port_ = -1;
        thread_ = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 2500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return port_;
    }
    void Stop() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    // http://127.0.0.1:PORT followed by `path`.
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    Server server;

private:
    std::thread thread_;
    int port_ = -1;
};

using LoopbackServer = BasicLoopbackServer<>;

}  // namespace testsupport
