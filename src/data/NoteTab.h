#pragma once
// The difficulty tab. A chart names its tracks after the tabs (`NoteTabName`); players know them by the
// names the song list and the command line use (`DifficultyName`): Beginner, Easy, Normal, Hard, Expert.
// The progress keeps one best score and star count per tab, so the tab lives down here with the records.
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>

enum class NoteTab : int32_t { SupperEasy = 0, Easy = 1, Medium = 2, Hard = 3, Expert = 4 };

// Every tab, easiest first.
inline constexpr std::array<NoteTab, 5> kNoteTabs = {NoteTab::SupperEasy, NoteTab::Easy, NoteTab::Medium, NoteTab::Hard,
                                                     NoteTab::Expert};

// The chart's name of the tab (its track name); "Easy" for a value out of range.
constexpr const char* NoteTabName(NoteTab tab) {
    constexpr const char* names[] = {"SupperEasy", "Easy", "Medium", "Hard", "Expert"};
    const int i = int(tab);
    return (i >= 0 && i < 5) ? names[i] : "Easy";
}

// What a player calls the tab; "Easy" for a value out of range.
constexpr const char* DifficultyName(NoteTab tab) {
    constexpr const char* names[] = {"Beginner", "Easy", "Normal", "Hard", "Expert"};
    const int i = int(tab);
    return (i >= 0 && i < 5) ? names[i] : "Easy";
}

namespace notetab_detail {
constexpr std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}
inline bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}
}  // namespace notetab_detail

// A difficulty as a player or a chart writes it: the player's names or the chart's tab names, in any
// letter case, surrounding spaces ignored. False for anything else (`tab` is left as it was).
inline bool ParseDifficulty(std::string_view text, NoteTab& tab) {
    text = notetab_detail::Trim(text);
    for (NoteTab t : kNoteTabs) {
        if (notetab_detail::SameLetters(text, DifficultyName(t)) || notetab_detail::SameLetters(text, NoteTabName(t))) {
            tab = t;
            return true;
        }
    }
    return false;
}

// The names a player may give, for messages: "Beginner, Easy, Normal, Hard or Expert".
inline constexpr const char* kDifficultyChoices = "Beginner, Easy, Normal, Hard or Expert";
