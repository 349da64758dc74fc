#pragma once
// The difficulty tab lives with the progress, which keeps a record per tab (data/NoteTab.h).
#include "data/NoteTab.h"
