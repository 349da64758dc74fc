/*
 * Binds each console command name to a member function and turns the outcome into the text the
 * console shows. Help and quality commands ask ConsoleCommands and QualitySettings and answer with
 * what those report. The ad commands hand over to the GMCommandAds functions and answer with fixed
 * text. No state is kept here, so commands can run in any order.
 */
#include "console/GMCommand.h"

#include "platform/Quality.h"

#include <stdexcept>

CADENCE_CONSOLE_COMMANDS(GMCommand);

void GMCommand::DeclareCommands(ConsoleCommandType<GMCommand>& t) {
    // Help is overloaded, so its bare address would be ambiguous; each cast picks one signature.
    // Another Help overload needs its own cast and entry.
    t.Method("Help", static_cast<std::string (GMCommand::*)()>(&GMCommand::Help), {}, "Lists every command")
        .Method("Help", static_cast<std::string (GMCommand::*)(const std::string&)>(&GMCommand::Help), {"cmd"},
                "Describes one command", "Shows every overload of the command with its parameters")
        .Method("Quality", &GMCommand::Quality, {"value"}, "Sets the graphics quality level",
                "Levels: 0 Very Low, 1 Low, 2 Medium, 3 High, 4 Very High, 5 Ultra")
        .Method("CheckQuality", &GMCommand::CheckQuality, {}, "Shows the graphics quality level")
        .Method("InitAds", &GMCommand::InitAds, {}, "Starts the ad network with the build settings' key")
        .Method("AdsFull", &GMCommand::AdsFull, {}, "Shows a full-screen ad")
        .Method("AdsReward", &GMCommand::AdsReward, {}, "Shows a rewarded video ad")
        .Method("AdsBanner", &GMCommand::AdsBanner, {}, "Shows a banner ad at the bottom of the screen");
}

std::string GMCommand::Help() { return ConsoleCommands::GetAllCommandHelps(); }

std::string GMCommand::Help(const std::string& cmd) { return ConsoleCommands::GetCommandHelp(cmd); }

std::string GMCommand::Quality(int value) {
    // A refused level becomes an exception, not an answer. The upper bound comes from
    // levelCount(), so six levels give "0 to 5".
    if (!engine::QualitySettings::SetQualityLevel(value))
        throw std::out_of_range("Quality level " + std::to_string(value) + " is not one of 0 to " +
                                std::to_string(engine::QualitySettings::levelCount() - 1));
    // The level is read back through CheckQuality, so the answer reports the level in force, not
    // the number typed.
    return "Quality now set to: " + CheckQuality();
}

std::string GMCommand::CheckQuality() {
    int level = engine::QualitySettings::GetQualityLevel();
    return engine::QualitySettings::LevelName(level) + " (" + std::to_string(level) + ")";
}

std::string GMCommand::InitAds() {
    // Initialize returns nothing, so this answer is the same when no ad manager exists; that case
    // shows up in the log alone.
    GMCommandAds::Initialize();
    return "Call Open Ads initialized";
}

std::string GMCommand::AdsFull() {
    GMCommandAds::ShowInterstitial();
    return "Call Open Ads Full";
}

std::string GMCommand::AdsReward() {
    GMCommandAds::ShowRewardVideo();
    return "Call Open Ads reward";
}

std::string GMCommand::AdsBanner() {
    GMCommandAds::ShowBanner();
    return "Call Open Ads Banner";
}
