// The ad front runs the outcome each request carries, with nothing of the screens or the game linked in
// its way: a scripted backend answers, and the request's own callbacks say what happened.
#include "ads/AdsUtils.h"
#include "app/ClassWideState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the parameter table: `rewarded` picks which Show call is made, `shown` picks which
// callback the backend runs, and `name` becomes the test's suffix, so it must be unique and hold
// only characters gtest accepts in names.
struct Answer {
    const char* name;
    bool rewarded;
    bool shown;
    std::vector<std::string> expected;
};

class AdRequestOutcomeTest : public testing::TestWithParam<Answer> {
protected:
    void TearDown() override { cadence::ResetClassWideState(); }
};

TEST_P(AdRequestOutcomeTest, EachAnswerRunsTheRequestsOwnOutcomeOnceAfterTheNoticeGoesDown) {
    const Answer a = GetParam();
    AdsBackend b;
    // Both stubs answer before they return, so the log is already complete when the Show call
    // comes back and can be compared straight away.
    b.showInterstitial = [&](std::function<void()> ok, std::function<void()> fail, ClickShowAdsType) { a.shown ? ok() : fail(); };
    b.showRewardVideo = [&](RewardType, std::function<void()> ok, std::function<void()> fail) { a.shown ? ok() : fail(); };
    AdsUtils::SetBackend(b);

    std::vector<std::string> log;
    AdOutcomes o;
    // The flag is read at the moment the outcome runs. The expected rows hold only the plain
    // words, so a request still marked as loading at that point fails the comparison.
    o.onWatched = [&] { log.push_back(AdsUtils::request.isLoadingAds ? "watched while loading" : "watched"); };
    o.onFailed = [&] { log.push_back(AdsUtils::request.isLoadingAds ? "failed while loading" : "failed"); };
    o.loadingNotice = [&](bool on) { log.push_back(on ? "notice up" : "notice down"); };
    if (a.rewarded) AdsUtils::ShowRewardsAds(RewardData("Level", 0), AdType::SongRewardPlay, RewardType::Ruby, o);
    else AdsUtils::ShowInterstitial(AdType::BattleEndInterestialRetry, o);
    EXPECT_EQ(log, a.expected);
    EXPECT_FALSE(AdsUtils::request.isLoadingAds);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AdRequestOutcomeTest,
    testing::Values(Answer{"InterstitialClosed", false, true, {"notice up", "notice down", "watched"}},
                    Answer{"InterstitialFailed", false, false, {"notice up", "notice down", "failed"}},
                    Answer{"RewardedWatched", true, true, {"notice up", "notice down", "watched"}},
                    Answer{"RewardedFailed", true, false, {"notice up", "notice down", "failed"}}),
    [](const testing::TestParamInfo<Answer>& i) { return std::string(i.param.name); });

// An outcome may ask for the next ad at once; the answer to the first must not run the second's outcome.
TEST(AdRequestOutcome, AnOutcomeThatAsksForTheNextAdGetsItsOwnAnswer) {
    std::vector<std::function<void()>> pendingOk;
    AdsBackend b;
    b.showInterstitial = [&](std::function<void()> ok, std::function<void()>, ClickShowAdsType) { pendingOk.push_back(ok); };
    AdsUtils::SetBackend(b);
    int first = 0, second = 0;
    AdOutcomes next;
    next.onWatched = [&] { ++second; };
    AdOutcomes o;
    o.onWatched = [&] {
        ++first;
        AdsUtils::ShowInterstitial(AdType::BattleEndInterestialGoMain, next);
    };
    AdsUtils::ShowInterstitial(AdType::BattleEndInterestialRetry, o);
    ASSERT_EQ(pendingOk.size(), 1u);
    pendingOk[0]();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    ASSERT_EQ(pendingOk.size(), 2u);
    pendingOk[1]();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    cadence::ResetClassWideState();
}

}  // namespace
