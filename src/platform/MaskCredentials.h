#pragma once
// Addresses in the log and the trace may carry credentials (https://user:secret@host/): they are
// masked before anything is written, so a shared log or trace never gives them away.
#include <string>
#include <string_view>

namespace engine {

// Every "scheme://user:password@" in `text` becomes "scheme://user:***@" (a lone "scheme://token@"
// becomes "scheme://***@"); the rest of the text is left as it is.
std::string MaskCredentials(std::string_view text);

}  // namespace engine
