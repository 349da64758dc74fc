#pragma once
// The tempos a song settles on, as its card tells them: one ("96 BPM") for a steady song, the slowest
// and the fastest ("96–140 BPM") for one whose tempo changes. An imported song's findings keep where its
// tempo settled; a shipped song's chart has one tempo.
#include <string>

struct TempoRange {
    double slowest = 0;  // beats a minute; both 0 when not known
    double fastest = 0;

    bool known() const { return fastest > 0; }

    // From an import's findings (import.json): the bpm of each point of its "tempo", [[seconds, bpm], ...].
    // No file, or findings of an import that kept no tempo, give an unknown range and no problem; a file
    // that cannot be read or a list that is not one gives an unknown range and `problem` says what is wrong
    // and where ("PATH: tempo[2]: ...").
    static TempoRange OfFindings(const std::string& file, std::string& problem);

    // The card's words for a song whose chart gives `bpm`: "96 BPM", or "96–140 BPM" when the range is
    // known and its ends are apart in whole beats a minute.
    std::string Text(double bpm) const;
};
