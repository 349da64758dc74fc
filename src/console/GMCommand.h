#pragma once
// The developer console's commands. Each is typed as its name in any mix of case ("quality 2",
// "QUALITY 2"); the text it answers is what the console logs.
#include "console/ConsoleCommands.h"

#include <string>

class GMCommand {
public:
    std::string Help();
    std::string Help(const std::string& cmd);
    std::string Quality(int value);
    std::string CheckQuality();
    std::string InitAds();
    std::string AdsFull();
    std::string AdsReward();
    std::string AdsBanner();

    static void DeclareCommands(ConsoleCommandType<GMCommand>& t);
};

// The ad calls the commands make; they live apart so the console builds whether or not the ad flows
// are there (without them each logs that ads are not available).
namespace GMCommandAds {
void Initialize();
void ShowInterstitial();
void ShowRewardVideo();
void ShowBanner();
}  // namespace GMCommandAds
