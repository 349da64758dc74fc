#include "platform/MaskCredentials.h"

namespace engine {

std::string MaskCredentials(std::string_view in) {
    std::string text(in);
    if (text.find('@') == std::string::npos) return text;
    size_t pos = 0;
    while ((pos = text.find("://", pos)) != std::string::npos) {
        const size_t start = pos + 3;
        // The authority ends where the path, query or fragment starts, or where the text around it does.
        size_t end = text.find_first_of("/?#\"'<>\\ \t\r\n", start);
        if (end == std::string::npos) end = text.size();
        const size_t at = end > start ? text.rfind('@', end - 1) : std::string::npos;
        if (at != std::string::npos && at >= start) {
            const size_t colon = text.find(':', start);
            const size_t hideFrom = colon < at ? colon + 1 : start;
            text.replace(hideFrom, at - hideFrom, "***");
            end = hideFrom + 3 + (end - at);
        }
        pos = end;
    }
    return text;
}

}  // namespace engine
