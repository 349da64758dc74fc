#include "ads/IPManager.h"

#include "platform/Network.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <stdexcept>

std::string IPManager::GetLocalIPAddress() {
    std::string first;
    char host[256] = {0};
    if (gethostname(host, sizeof host - 1) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* res = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &res) == 0) {
            for (addrinfo* p = res; p; p = p->ai_next) {
                char buf[INET_ADDRSTRLEN];
                auto* sin = reinterpret_cast<sockaddr_in*>(p->ai_addr);
                if (inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf)) {
                    first = buf;
                    break;
                }
            }
            freeaddrinfo(res);
        }
    }
    // Many Linux machines map their own name to a loopback alias (127.0.1.1); the interface address is
    // what a peer on the network would see, so it wins over that.
    std::string iface = engine::Network::LocalIPv4();
    bool ifaceReal = iface.rfind("127.", 0) != 0;
    if (ifaceReal && (first.empty() || first.rfind("127.", 0) == 0)) return iface;
    if (!first.empty()) return first;
    if (!iface.empty()) return iface;
    throw std::runtime_error("No network adapters with an IPv4 address in the system!");
}
