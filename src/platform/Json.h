#pragma once
#include <nlohmann/json.hpp>

namespace engine {
// Member order is significant in our content (the catalogue is read in file order), so every JSON value
// in the game keeps it.
using Json = nlohmann::ordered_json;
}  // namespace engine
