/*
 * Writes the rank label either at once or by handing it to TweenNumber, and registers the panel's
 * labels and its click handler.
 */
#include "screens/GadgetPanelTop.h"

#include "screens/TweenNumber.h"

#include <cerrno>
#include <cstdlib>
#include <string>

void GadgetPanelTop::SetRank(int rank, bool isTween) {
    if (!lbRank) return;
    if (!isTween) {
        lbRank->SetText(std::to_string(rank));
        return;
    }
    const std::string& t = lbRank->GetText();
    char* end = nullptr;
    errno = 0;
    long shown = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
    // A tween needs a whole number to start from. Text "12" with rank 9 is tweened; empty text,
    // "12a" or a number too large for long is overwritten directly.
    bool readable = !t.empty() && end && *end == 0 && errno == 0;
    if (!readable || shown == rank) {
        lbRank->SetText(std::to_string(rank));
        return;
    }
    TweenNumber::Begin(lbRank->gameObject(), 1.0f, rank);
}

void GadgetPanelTop::DeclareFields(engine::FieldList<GadgetPanelTop>& f) {
    f("lbDisplayName", &GadgetPanelTop::lbDisplayName)("lbRank", &GadgetPanelTop::lbRank)("lbArena", &GadgetPanelTop::lbArena);
    f.Method("SettingClick", &GadgetPanelTop::SettingClick);
}

CADENCE_COMPONENT(GadgetPanelTop);
