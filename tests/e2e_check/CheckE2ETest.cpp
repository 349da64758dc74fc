// `cadencerun check` on the real binary: the shipped content has no problem, and each kind of mistake in a
// small broken copy of it (files laid over the shipped ones with --assets, a content folder of its own) is
// reported with its file and member, with a non-zero exit.
#include "support/E2E.h"

#include <functional>

namespace {

using namespace e2e;
using OJson = nlohmann::ordered_json;

// The shipped tree is only read: cases copy from it or parse it, and write their changes under the
// scratch folder.
const fs::path kShipped = fs::path(CADENCE_SOURCE_DIR);

// Each check runs on two kinds of input: files in the scratch folder, which a case may change on
// disk, and the catalogue, which it changes in memory and Check writes out.
class CheckE2E : public testing::Test {
protected:
    // Expects an empty scratch folder, because fs::copy reports an error when a target file
    // already exists. Only the catalogue and the cdn files are copied. No scene is, so the Scenes
    // folder starts empty and a case puts in it just the scene it wants to break.
    void SetUp() override {
        fs::create_directories(dir / "assets/Resources/Config");
        fs::create_directories(dir / "assets/Scenes");
        fs::copy(kShipped / "cdn", dir / "cdn");
        std::ifstream in(kShipped / "assets/Resources/Config/SceneCfg.json");
        catalogue = OJson::parse(in);
    }
    // Writes the catalogue first, so a case's change to that member reaches the command only
    // through this call. The cdn address ends in a slash, as the addresses expected in the cases
    // below do.
    RunResult Check() {
        WriteFile(dir / "assets/Resources/Config/SceneCfg.json", catalogue.dump(1));
        return Cadence("check --assets " + (dir / "assets").string() + " --cdn file://" + (dir / "cdn").string() +
                           "/ --data-dir " + (dir / "data").string() + " --log-level none",
                       dir.path());
    }

public:  // the cases below break the copy through the fixture
    TempDir dir;
    // Ordered JSON keeps the levels in the order of the shipped file when they are written back.
    OJson catalogue;
};

// The catalogue goes through parse and dump but is otherwise unchanged. The output is compared
// whole, so even one extra line on standard output fails the test.
TEST_F(CheckE2E, TheShippedContentHasNoProblem) {
    RunResult r = Check();
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "no problems\n");
}

TEST_F(CheckE2E, EveryKindOfMistakeIsReportedWithItsFileAndMember) {
    struct Case {
        const char* name;
        std::function<void(CheckE2E&)> breakIt;
        // What the one problem line names: the file, the member and the words that say what is wrong.
        std::vector<std::string> says;
    };
    const std::string cdn = "file://" + (dir / "cdn").string() + "/";
    const Case cases[] = {
        {"wrong-typed catalogue member", [](CheckE2E& t) { t.catalogue["OdeToJoy"]["currencyReward"] = "many"; },
         {"SceneCfg.json", "OdeToJoy.currencyReward", "expected a whole number"}},
        {"unlock type out of range", [](CheckE2E& t) { t.catalogue["CanonInD"]["myUnlockType"] = 7; },
         {"SceneCfg.json", "CanonInD.myUnlockType", "7 is not an unlock type"}},
        {"duplicate level ids", [](CheckE2E& t) { t.catalogue["Greensleeves"]["id"] = 1; },
         {"SceneCfg.json", "\"Greensleeves\".id", "is the id of \"OdeToJoy\" too"}},
        {"unreadable camera-cue vector",
         [](CheckE2E& t) { t.catalogue["OdeToJoy"]["lstFollowOnTime"][0]["offsetStr"] = "1,x,3"; },
         {"SceneCfg.json", "\"OdeToJoy\", camera cue 0", "\"1,x,3\" is not three comma-separated numbers"}},
        {"obstacle name with no template", [](CheckE2E& t) { t.catalogue["CanonInD"]["lstObstacleStr"][2] = "Trampoline"; },
         {"SceneCfg.json", "\"CanonInD\".lstObstacleStr[2]", "no template Prefabs/Obstacle/Trampoline"}},
        {"obstacle name of a template that is no obstacle (an effect beside them)",
         [](CheckE2E& t) { t.catalogue["CanonInD"]["lstObstacleStr"][2] = "FX_BatteryFill"; },
         {"SceneCfg.json", "\"CanonInD\".lstObstacleStr[2]", "has no Obstacle component in Prefabs/Obstacle/FX_BatteryFill"}},
        {"level with no scene file",
         [](CheckE2E& t) {
             OJson ghost = t.catalogue["TwinkleStar"];
             ghost["id"] = 9;
             t.catalogue["Ghost"] = ghost;
             fs::copy_file(t.dir / "cdn/TwinkleStar.bin", t.dir / "cdn/Ghost.bin");
             fs::copy_file(t.dir / "cdn/TwinkleStar.mp3", t.dir / "cdn/Ghost.mp3");
         },
         {"SceneCfg.json", "level \"Ghost\"", "no scene file Scenes/Ghost.json"}},
        {"truncated scene",
         [](CheckE2E& t) {
             const std::string scene = Slurp(kShipped / "assets/Scenes/Greensleeves.json");
             WriteFile(t.dir / "assets/Scenes/Greensleeves.json", scene.substr(0, scene.size() / 2));
         },
         {"Scenes/Greensleeves.json", "not valid JSON"}},
        {"level speed curve going back in time",
         [](CheckE2E& t) {
             OJson scene = OJson::parse(Slurp(kShipped / "assets/Scenes/TwinkleStar.json"));
             scene["objects"][0]["overrides"]["BattleManager:BattleManager"]["speedCurve"] = OJson::parse("[[10, 5], [12, 6], [11, 6]]");
             WriteFile(t.dir / "assets/Scenes/TwinkleStar.json", scene.dump(1));
         },
         {"Scenes/TwinkleStar.json", "BattleManager speedCurve[2]", "the time 11 comes before the knot ahead of it (12)"}},
        {"animator controller that no template names",
         [](CheckE2E& t) {
             fs::create_directories(t.dir / "assets/Animators/Props");
             WriteFile(t.dir / "assets/Animators/Props/Spare.json",
                       R"({"states": [{"name": "Idle"}], "transitions": [{"from": "Idle", "to": "Gone"}]})");
         },
         {"Animators/Props/Spare.json", "transitions[0].to", "unknown state \"Gone\""}},
        {"shipped animator controller laid over with a broken one (named by templates too: reported once)",
         [](CheckE2E& t) {
             OJson jump = OJson::parse(Slurp(kShipped / "assets/Animators/Obstacles/Jump.json"));
             jump["transitions"][0]["conditions"][0]["mode"] = "Greater2";
             fs::create_directories(t.dir / "assets/Animators/Obstacles");
             WriteFile(t.dir / "assets/Animators/Obstacles/Jump.json", jump.dump(1));
         },
         {"Animators/Obstacles/Jump.json", "transitions[0].conditions[0].mode", "unknown value \"Greater2\""}},
        {"physics layer file",
         [](CheckE2E& t) { WriteFile(t.dir / "assets/Physics.json", R"({"layers": {"Player": 8}, "meets": {"Player": ["Rewards"]}})"); },
         {"assets/Physics.json", "meets.Player[0]", "unknown layer \"Rewards\""}},
        {"missing chart", [](CheckE2E& t) { fs::remove(t.dir / "cdn/OdeToJoy.bin"); },
         {cdn + "OdeToJoy.bin", "level \"OdeToJoy\"", "the chart cannot be read"}},
        {"chart with no notes on Easy", [](CheckE2E& t) { WriteFile(t.dir / "cdn/CanonInD.bin", EmptyEasyChart()); },
         {cdn + "CanonInD.bin", "no notes on Easy"}},
        {"song that is no song", [](CheckE2E& t) { WriteFile(t.dir / "cdn/TwinkleStar.mp3", "<html>maintenance</html>"); },
         {cdn + "TwinkleStar.mp3", "level \"TwinkleStar\"", "not a song"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        SetUp();
        c.breakIt(*this);
        RunResult r = Check();
        EXPECT_EQ(r.rc, 6) << r.out;
        EXPECT_NE(r.out.find("1 problem(s)\n"), std::string::npos) << r.out;
        const std::string first = r.out.substr(0, r.out.find('\n'));
        for (const auto& words : c.says) EXPECT_NE(first.find(words), std::string::npos) << words << " in: " << first;
    }
}

}  // namespace

namespace {

// A level's entry is read whole only when the level is played: a play of a level whose entry is broken
// is refused as bad content, naming the member, while the other levels of the same catalogue play.
TEST_F(CheckE2E, ALevelWhoseEntryIsBrokenIsRefusedWhenPlayedAndTheOthersPlay) {
    catalogue["OdeToJoy"]["lstFollowOnTime"][0]["timer"] = "soon";
    Check();  // writes the broken copy
    const std::string common = " --headless --autoplay --assets " + (dir / "assets").string() + " --cdn file://" +
                               (dir / "cdn").string() + "/ --data-dir " + (dir / "data").string() + " --log-level none";
    RunResult broken = Cadence("play --level OdeToJoy" + common, dir.path());
    EXPECT_EQ(broken.rc, 6) << broken.err;
    EXPECT_NE(broken.err.find("level \"OdeToJoy\" cannot be played"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("OdeToJoy.lstFollowOnTime[0].timer"), std::string::npos) << broken.err;
    RunResult other = Cadence("play --level CanonInD" + common, dir.path());
    EXPECT_EQ(other.rc, 0) << other.err;
    // Random levels pass over the broken ones: with only TwinkleStar whole, every game is TwinkleStar.
    catalogue["CanonInD"]["lstObstacleStr"] = "Jump";
    catalogue["Greensleeves"]["timerDelayStart"] = "soon";
    catalogue["TwinkleStar"]["unlockAtStart"] = true;
    Check();
    RunResult road = Cadence("play --level random --games 3 --then home" + common, dir.path());
    EXPECT_EQ(road.rc, 0) << road.err;
    EXPECT_EQ(road.err.find("OdeToJoy game"), std::string::npos) << road.err;
    EXPECT_NE(road.err.find("TwinkleStar game 3"), std::string::npos) << road.err;
}

}  // namespace
