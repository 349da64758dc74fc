// The song list's cards: what they tell about a song, the difficulty picker and the preview of the
// picked card, played through taps at the widgets' screen points.
#include "ScreensFixture.h"

#include "level/LevelSession.h"
#include "screens/SceneBtn.h"
#include "screens/SongFacts.h"
#include "screens/SongPreview.h"
#include "song/ContentReader.h"
#include "song/PlaybackManager.h"
#include "sfx/MenuMusic.h"

#include <fstream>
#include <iterator>
#include <regex>

using namespace screens_test;

namespace {

class SongCardsTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        PlaybackManager::SetPrefixUrl("file://" CADENCE_SOURCE_DIR "/cdn/");
        Boot();
    }
    static SceneBtn* Card(const std::string& level) { return MainScreen::Card(level); }
};

TEST_F(SongCardsTest, EachCardShowsItsSongsLengthAndTempoFromTheChart) {
    for (const auto& [name, cfg] : ConfigManager::catalogue.dicSceneCfg) {
        SceneBtn* card = Card(name);
        ASSERT_TRUE(card && card->infoLabel) << name;
        const std::string line = card->infoLabel->GetText();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"((\d+):(\d\d)  \xC2\xB7  (\d+) BPM)"))) << name << ": " << line;
        // The tempo is the chart's own, read here the way the chart command reads it.
        std::ifstream in(CADENCE_SOURCE_DIR "/cdn/" + name + ".bin", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Chart chart;
        std::string error;
        ASSERT_TRUE(ReadChart(bytes, "", chart, error)) << error;
        EXPECT_EQ(std::stol(m[3]), std::lround(chart.tempo)) << name;
        EXPECT_GT(std::stoi(m[1]) * 60 + std::stoi(m[2]), 30) << name;
    }
}

TEST_F(SongCardsTest, TheDifficultyPickedOnACardIsTheOneHandedDownAndKept) {
    const std::string level = "OdeToJoy";
    SceneBtn* card = Card(level);
    ASSERT_TRUE(card && card->difficultyBtn && card->difficultyLabel);
    const std::vector<NoteTab>& tabs = SongFacts::Of(level).tabs;
    ASSERT_EQ(tabs.size(), 5u) << "the shipped charts name all five tabs";
    EXPECT_EQ(card->difficultyLabel->GetText().rfind("Easy", 0), 0u);
    // Easy, then Normal, Hard, Expert, and round to Beginner; then on to Hard again.
    const char* expected[] = {"Normal", "Hard", "Expert", "Beginner", "Easy", "Normal", "Hard"};
    for (const char* name : expected) {
        Tap(card->difficultyBtn.get());
        EXPECT_EQ(card->difficultyLabel->GetText().rfind(name, 0), 0u) << card->difficultyLabel->GetText();
    }
    EXPECT_EQ(MainScreen::ChosenTab(level), NoteTab::Hard);
    // No stored records on Hard: the card shows none, whatever Easy holds.
    ConfigManager::progress.myUserData->AddEmptySceneData(level);
    ConfigManager::GetSceneData(level)->highScore = 794;
    card->ShowChoice();
    EXPECT_EQ(card->bestScoreLabel->GetText(), "");
    MainScreen::SetChosenTab(level, NoteTab::Easy);
    card->ShowChoice();
    EXPECT_EQ(card->bestScoreLabel->GetText(), "Best 794");
    MainScreen::SetChosenTab(level, NoteTab::Hard);

    Tap(MainScreen::EntryButton(level));
    EXPECT_EQ(LevelSession::Current()->levelName, level);
    EXPECT_EQ(LevelSession::Current()->tab, NoteTab::Hard);
    // The choice outlives the process: it is kept with the settings.
    engine::PlayerPrefs::Save();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("chosenTab." + level, -1), static_cast<int>(NoteTab::Hard));
}

TEST_F(SongCardsTest, PickingACardPreviewsItsSongFromTheMiddleFadingInUntilTheListIsLeft) {
    const std::string level = "CanonInD";
    SceneBtn* card = Card(level);
    ASSERT_TRUE(card && card->pickedMark);
    EXPECT_FALSE(card->pickedMark->activeSelf());
    sfx::MenuMusic::SetDefaultSong(CADENCE_SOURCE_DIR "/cdn/OdeToJoy.mp3");  // as the game's start-up does
    sfx::MenuMusic::StartDefault();
    ASSERT_FALSE(sfx::MenuMusic::wanted().empty()) << "the menu music plays under the list";
    Tap(card->gameObject());
    EXPECT_TRUE(card->pickedMark->activeSelf());
    EXPECT_EQ(sfx::MenuMusic::wanted(), "") << "and stops for the preview";
    auto previews = Events("preview");
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0]["level"], level);
    EXPECT_NEAR(previews[0]["from"].get<double>(), SongFacts::Of(level).lengthSeconds / 2, 0.01);
    SongPreview* preview = MainScreen::instance->gameObject()->GetComponent<SongPreview>();
    ASSERT_TRUE(preview);
    const float early = preview->volume();
    Seconds(0.5f);
    const float later = preview->volume();
    EXPECT_LT(early, later);
    EXPECT_LT(later, 1.0f);
    Seconds(SongPreview::kFadeSeconds);
    EXPECT_FLOAT_EQ(preview->volume(), 1.0f);

    // Another card takes the mark and the preview over.
    SceneBtn* other = Card("OdeToJoy");
    Tap(other->gameObject());
    EXPECT_FALSE(card->pickedMark->activeSelf());
    EXPECT_TRUE(other->pickedMark->activeSelf());
    EXPECT_EQ(preview->playing(), "OdeToJoy");
    // Leaving the list for a level ends it.
    Tap(MainScreen::EntryButton("OdeToJoy"));
    Frame();
    EXPECT_EQ(preview->playing(), "");
    auto stops = Events("preview_stop");
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[1]["level"], "OdeToJoy");
}

TEST_F(SongCardsTest, ASongOnlyOnAServerHasNoFactsAndNoPreview) {
    PlaybackManager::SetPrefixUrl("http://127.0.0.1:9/cadencerun/");
    SongFacts::Forget();
    MainScreen::instance->OnInit();
    SceneBtn* card = Card("OdeToJoy");
    EXPECT_EQ(card->infoLabel->GetText(), "");
    Tap(card->gameObject());
    EXPECT_TRUE(Events("preview").empty());
    EXPECT_TRUE(card->pickedMark->activeSelf());
}

}  // namespace

namespace {

TEST_F(SongCardsTest, ARefusedPurchaseSaysThePriceTheBalanceAndHowToEarnCoins) {
    ConfigManager::progress.myUserData->SetCurrency(120);
    Tap(MainScreen::EntryButton("TwinkleStar"));
    auto popups = Events("popup");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]["text"], "Not enough Coin!");  // its own words stay as they are
    PopupMessage* p = PopupMessage::instance.get();
    ASSERT_TRUE(p);
    engine::GameObject* detail = Find(p->gameObject(), "Box/Detail");
    ASSERT_TRUE(detail);
    const std::string text = detail->GetComponent<engine::UILabel>()->GetText();
    EXPECT_NE(text.find("costs 300 coins.\nYou have 120."), std::string::npos) << text;
    EXPECT_NE(text.find("Finish levels to earn more"), std::string::npos) << text;
    EXPECT_EQ(ConfigManager::progress.myUserData->myCurrency, 120);
}

}  // namespace
