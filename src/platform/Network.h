#pragma once
// Facts about this machine's network that the game hands to outside services.
#include <string>

namespace engine {

class Network {
public:
    // The IPv4 address of the first interface that is up and not the loopback (as getifaddrs lists
    // them); "127.0.0.1" when there is none.
    static std::string LocalIPv4();
};

}  // namespace engine
