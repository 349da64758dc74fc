#pragma once
#include <string>

class IPManager {
public:
    // This machine's own IPv4 address in dotted text: the first IPv4 address its host name resolves to,
    // preferring an interface address over a loopback alias. Throws std::runtime_error("No network
    // adapters with an IPv4 address in the system!") when there is none.
    static std::string GetLocalIPAddress();
};
