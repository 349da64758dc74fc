#pragma once
// The difficulty tab; a chart names its tracks after these.
#include <cstdint>

enum class NoteTab : int32_t { SupperEasy = 0, Easy = 1, Medium = 2, Hard = 3, Expert = 4 };
