// The purchase facade's reporting rules and the per-device counters: the counters feed the ad flows'
// user properties, so a lost or double-counted value skews every segment built on them.
#include "ServicesFixture.h"

#include "services/AnalyticService.h"
#include "services/UserPropertiesTracker.h"

using namespace services_test;

namespace {

// Drives the purchase facade and the tracker through direct calls and the world's pause and quit
// messages, then compares three outputs: the stored preferences, the journal lines sent as user
// properties, and the captured log. The base class holds one tracker per test, and the purchase
// tests reuse it because a purchase is counted in the same preferences. Tests that need a tracker
// call Tracker() before acting. Time-based tests set clock_ by hand between messages, so each
// expected total follows from the clock values alone.
class UserPropsTest : public ServicesTest {
protected:
    UserPropertiesTracker* Tracker() {
        // Made on the first call and kept, so later calls in a test get the same component. The
        // world owns it; this pointer is only borrowed until the world is reset.
        if (!tracker_) tracker_ = engine::GameObject::Create("Tracker")->AddComponent<UserPropertiesTracker>();
        return tracker_;
    }
    // The values Firebase received for one user property, in order.
    std::vector<std::string> PropertyValues(const std::string& name) {
        std::vector<std::string> out;
        // The default for a missing "user_property" lets other journal lines be passed over. The
        // values are read as text, so even a number sent as 7 is compared as "7".
        for (auto& l : engine::sdk::AnalyticsJournal::Lines())
            if (l.value("user_property", "") == name) out.push_back(l["value"]);
        return out;
    }
    UserPropertiesTracker* tracker_ = nullptr;
};

TEST_F(UserPropsTest, CountersPersistAndReportEachNewValue) {
    UserPropertiesTracker* t = Tracker();
    // A fixed size: adding or dropping a tracked key has to change this number too.
    EXPECT_EQ(t->keyMap.size(), 24u);
    for (int i = 0; i < 3; ++i) t->AddInterstitialClickCount();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("fullads_click"), 3);
    EXPECT_EQ(PropertyValues("fullads_click"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_GE(Find("UserPropertiesTracker [fullads_click] : 3"), 0);

    // Survives a restart of the store (the value was saved, not only set).
    engine::PlayerPrefs::Close();
    engine::PlayerPrefs::Open(dir_.string());
    // The reopened store holds 3, so this click must give 4.
    t->AddInterstitialClickCount();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("fullads_click"), 4);
}

TEST_F(UserPropsTest, UnknownKeyIsRefusedAndNothingIsSent) {
    UserPropertiesTracker* t = Tracker();
    EXPECT_FALSE(t->SetProperty("favourite_colour", std::string("blue")));
    EXPECT_GE(Find("Tracker you are not init for this key, and it not be tracked!", static_cast<int>(engine::LogType::Error)), 0);
    EXPECT_TRUE(PropertyValues("favourite_colour").empty());
    EXPECT_TRUE(t->SetProperty(UserPropertiesTracker::LVL, 7));
    EXPECT_EQ(PropertyValues("lvl"), std::vector<std::string>{"7"});
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("lvl"));  // level, screen, uid are only reported
}

// Traced on the clock: the pause at 110 has no resume before it and adds nothing. Resume at 500
// and pause at 520 add 20, and resume at 600 and quit at 605 add 5, giving 25. The stretches from
// 110 to 500 and from 520 to 600 are background time and stay out.
TEST_F(UserPropsTest, ForegroundTimeAddsOnlyResumeToPauseSpans) {
    UserPropertiesTracker* t = Tracker();
    auto& w = engine::World::Get();
    clock_ = 110;  // ten seconds after launch
    w.SendApplicationPause(true);
    EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("total_time"), 0.0f);  // the first pause only stamps
    clock_ = 500;  // long in the background
    w.SendApplicationPause(false);
    clock_ = 520;
    w.SendApplicationPause(true);
    EXPECT_NEAR(engine::PlayerPrefs::GetFloat("total_time"), 20.0f, 1e-3);
    clock_ = 600;
    w.SendApplicationPause(false);
    clock_ = 605;
    w.SendApplicationQuit();
    EXPECT_NEAR(engine::PlayerPrefs::GetFloat("total_time"), 25.0f, 1e-3);
    // The reported text is the whole running total, "25", not the last span of 5.
    EXPECT_EQ(PropertyValues("total_time").back(), "25");
    (void)t;
}

TEST_F(UserPropsTest, QuittingFromTheBackgroundAddsNothing) {
    Tracker();
    auto& w = engine::World::Get();
    // The first pause adds nothing, so it is used up here; otherwise the pause after the 8 seconds
    // would be that first one and the expected 8 would be lost.
    w.SendApplicationPause(true);  // stamps
    w.SendApplicationPause(false);
    clock_ = clock_.load() + 8;
    w.SendApplicationPause(true);
    clock_ = clock_.load() + 1000;
    // The span was already closed by the pause, so the 1000 seconds before the quit must not be
    // added to the 8.
    w.SendApplicationQuit();
    EXPECT_NEAR(engine::PlayerPrefs::GetFloat("total_time"), 8.0f, 1e-3);
}

TEST_F(UserPropsTest, SongPlayTimeAndASecondTrackerRemovingItself) {
    UserPropertiesTracker* t = Tracker();
    t->AddSongStart();
    t->AddPlayTimePass(30.5f);
    t->AddSongEnd();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("song_start"), 1);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("song_end"), 1);
    EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("play_time"), 30.5f);
    // A new start sets the running time of the song back to zero, so the 30.5 seconds of the
    // previous song cannot leak into the next one.
    t->AddSongStart();
    EXPECT_FLOAT_EQ(t->playTimePassed, 0.0f);

    engine::GameObject::Create("Copy")->AddComponent<UserPropertiesTracker>();  // removes itself at once
    // The copy leaves the world only when the frame ends, so the count is taken after it.
    // Instance() must still be the first tracker.
    Frame();
    EXPECT_EQ(engine::World::Get().FindObjectsOfType<UserPropertiesTracker>().size(), 1u);
    EXPECT_EQ(UserPropertiesTracker::Instance(), t);
}

// ---- IAPService ----

class PurchasesTest : public UserPropsTest {};

TEST_F(PurchasesTest, TwoInitCallsKeepTheSecondCompletionAndCountTwice) {
    Tracker();
    IAPService* iap = IAPService::Instance();
    std::vector<std::string> completions;
    iap->Init(nullptr, nullptr, nullptr, [&](bool) { completions.push_back("first"); });
    iap->Init(nullptr, nullptr, nullptr, [&](bool) { completions.push_back("second"); });
    // Until initialisation finishes, each Init adds a buy-process subscription but replaces the
    // completion callback. One purchase below is therefore counted twice, while only "second" is
    // called.
    EXPECT_EQ(iap->onFinishBuyProccess.size(), 2u);

    // A successful purchase with a listener: both buy-process subscriptions count it.
    std::vector<std::string> bought;
    int id = IAPService::EventPurchaseSuccess.Add([&](const std::string& p) { bought.push_back(p); });
    iap->OnFinishPurchase(true, "coins_100", "");
    EXPECT_EQ(bought, std::vector<std::string>{"coins_100"});
    EXPECT_EQ(engine::PlayerPrefs::GetInt("iapltv"), 2);
    EXPECT_EQ(Count("IAP on finish buy process userpropertie"), 2);
    EXPECT_FALSE(AnyLogContains("[IAPService : ]"));
    // The event is class-wide and the handler refers to the local list, so it is taken off before
    // that list goes out of scope.
    IAPService::EventPurchaseSuccess.Remove(id);

    iap->OnFinishInit(true);
    EXPECT_EQ(completions, std::vector<std::string>{"second"});
    // Once initialised, Init does nothing more.
    iap->Init(nullptr, nullptr, nullptr, [&](bool) { completions.push_back("third"); });
    EXPECT_EQ(iap->onFinishBuyProccess.size(), 2u);
}

TEST_F(PurchasesTest, ASuccessNobodyListensToIsReportedTwiceTrueThenFalse) {
    Tracker();
    IAPService* iap = IAPService::Instance();
    std::vector<bool> outcomes;
    iap->onFinishBuyProccess.push_back([&](bool ok) { outcomes.push_back(ok); });
    iap->OnFinishPurchase(true, "skin_gold", "no listener");
    // With no listener on EventPurchaseSuccess, the success path reports true and the error path
    // then reports false. A subscriber has to expect both calls for one purchase.
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
    EXPECT_GE(Find("[IAPService : ] no listener", static_cast<int>(engine::LogType::Error)), 0);

    outcomes.clear();
    iap->OnFinishPurchase(false, "skin_gold", "declined");
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
    // The counter stays unset even after the success above, because Init, which adds the counting
    // subscription, is not called in this test.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("iapltv"));
}

TEST_F(PurchasesTest, PricesAndTheInitialisationEvent) {
    IAPService* iap = IAPService::Instance();
    EXPECT_EQ(iap->GetLocalPriceString("coins_100", "$0.99"), "$0.99");
    EXPECT_FALSE(iap->IsPurachaseWithProductID("coins_100", nullptr));
    IAPService::InitIAPService();
    iap->OnFinishInit(true);
    // The caller's fallback price is returned only before initialisation. Afterwards a product the
    // store does not know gives an empty text, so callers must handle that.
    EXPECT_EQ(iap->GetLocalPriceString("coins_100", "$0.99"), "");
    auto eng = Events("engine");
    ASSERT_EQ(eng.size(), 1u);
    EXPECT_EQ(eng[0]["event"], "iap_initial");
    EXPECT_EQ(eng[0]["params"][0]["value"], "Successed");
}

}  // namespace
