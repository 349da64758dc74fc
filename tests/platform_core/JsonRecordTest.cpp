// Saved progress, settings and the catalogue are JSON records: an old file with a missing member, a new
// file with members we do not know yet, and a hand-edited file with a wrong type must all load what they
// can and say exactly what was wrong.
#include "CoreFixture.h"

using engine::FromJsonText;
using engine::ReadContext;
using engine::ToJsonText;

namespace {

// The values skip 1 on purpose of the test data: Hard is the second enumerator but must be written
// as 2, so a record that stored positions instead of values would show up.
enum class Mode { Easy = 0, Hard = 2 };

// Kept an aggregate, because the tests build stages with braces such as {"Level1", 3}; adding a
// constructor would change how those lines compile.
struct Stage {
    std::string sceneName;
    int stars = 0;
    // Each call on f ties a JSON member name to a field and returns something callable, so the
    // pairs chain.
    static void DeclareFields(engine::FieldList<Stage>& f) { f("sceneName", &Stage::sceneName)("stars", &Stage::stars); }
};

// Most scalar defaults differ from zero, so a test can tell a field left at its default (coins 10,
// lives 3) from one that was zeroed.
struct Profile {
    std::string nick = "runner";
    int coins = 10;
    float volume = 0.8f;
    bool tutorialDone = false;
    Mode mode = Mode::Easy;
    uint8_t lives = 3;
    engine::Vector3 spawn{0, 1, 0};
    engine::Color tint;
    std::vector<int> scores;
    std::vector<Stage> stages;
    Stage current;
    engine::OrderedMap<int> catalogue;
    // The order of these calls is the order of members in the written text, which the round-trip
    // test compares character by character. Adding, renaming or moving a field means updating that
    // expected string too.
    static void DeclareFields(engine::FieldList<Profile>& f) {
        f("nick", &Profile::nick)("coins", &Profile::coins)("volume", &Profile::volume)(
            "tutorialDone", &Profile::tutorialDone)("mode", &Profile::mode)("lives", &Profile::lives)(
            "spawn", &Profile::spawn)("tint", &Profile::tint)("scores", &Profile::scores)("stages", &Profile::stages)(
            "current", &Profile::current)("catalogue", &Profile::catalogue);
    }
};

}  // namespace

TEST(JsonRecordTest, MissingMembersKeepDefaultsAndUnknownOnesAreIgnored) {
    Profile p;
    ReadContext ctx("profile.json");
    // Unknown members appear at two depths, beside the profile's own members and inside a list
    // element, to show that nested records tolerate them as well.
    EXPECT_TRUE(FromJsonText(R"({"coins": 99, "futureMember": {"x": 1}, "stages": [{"stars": 2, "extra": true}]})", p, ctx));
    EXPECT_TRUE(ctx.errors().empty());
    EXPECT_EQ(p.coins, 99);
    EXPECT_EQ(p.nick, "runner");
    EXPECT_FLOAT_EQ(p.volume, 0.8f);
    ASSERT_EQ(p.stages.size(), 1u);
    EXPECT_EQ(p.stages[0].stars, 2);
    EXPECT_EQ(p.stages[0].sceneName, "");
    EXPECT_EQ(p.spawn, engine::Vector3(0, 1, 0));
}

TEST(JsonRecordTest, WrongTypesAreErrorsWithThePathAndTheRestStillLoads) {
    struct Case {
        const char* json;
        const char* message;  // expected in the single error
    };
    // Each text holds one fault. Paths use zero-based list indexes and map keys, so the second
    // stage's bad stars is reported as stages[1].stars. The message for 3000000000, which is above
    // the int maximum of 2147483647, is given only up to "from" because the check looks for a
    // substring.
    const Case cases[] = {
        {R"({"coins": "many"})", "profile.json: coins: expected a whole number, found a text"},
        {R"({"coins": 2.5})", "profile.json: coins: expected a whole number, found a number"},
        {R"({"volume": true})", "profile.json: volume: expected a number, found a truth value"},
        {R"({"tutorialDone": "yes"})", "profile.json: tutorialDone: expected a truth value, found a text"},
        {R"({"nick": 5})", "profile.json: nick: expected a text, found a whole number"},
        {R"({"scores": [1, "two", 3]})", "profile.json: scores[1]: expected a whole number, found a text"},
        {R"({"stages": [{"stars": 1}, {"stars": []}]})", "profile.json: stages[1].stars: expected a whole number, found a list"},
        {R"({"current": {"sceneName": null}})", "profile.json: current.sceneName: expected a text, found null"},
        {R"({"current": 7})", "profile.json: current: expected an object, found a whole number"},
        {R"({"catalogue": {"a": 1, "b": "x"}})", "profile.json: catalogue.b: expected a whole number, found a text"},
        {R"({"spawn": [1, 2]})", "profile.json: spawn: expected a list of 3 numbers, found 2"},
        {R"({"tint": "#12345"})", "profile.json: tint: expected a colour"},
        {R"({"mode": "Hard"})", "profile.json: mode: expected an enumeration number, found a text"},
        {R"({"lives": 300})", "profile.json: lives: expected a whole number from 0 to 255, found 300"},
        {R"({"coins": 3000000000})", "profile.json: coins: expected a whole number from"},
        {R"({"lives": -1})", "profile.json: lives: expected a whole number from 0 to 255, found -1"},
    };
    for (const Case& c : cases) {
        // A fresh profile and context per case keep earlier errors and values out of the
        // single-error and default checks below.
        Profile p;
        ReadContext ctx("profile.json");
        std::string text = std::string(c.json);
        // Puts a good member before the closing brace: {"coins": "many"} becomes {"coins": "many",
        // "nick": "kept"}. This relies on each case text ending in its closing brace and already
        // having a member, or the comma would break the JSON.
        text.insert(text.size() - 1, R"(, "nick": "kept")");
        // A case about nick itself is used unchanged, since a second nick member would compete
        // with the faulty one being tested.
        if (std::string(c.json).find("\"nick\"") != std::string::npos) text = c.json;
        EXPECT_FALSE(FromJsonText(text, p, ctx)) << c.json;
        // Must be an ASSERT: the next line indexes the first error, which would be undefined
        // behaviour on an empty list.
        ASSERT_EQ(ctx.errors().size(), 1u) << c.json;
        EXPECT_NE(ctx.errors()[0].find(c.message), std::string::npos) << ctx.errors()[0];
        if (text != c.json) {
            EXPECT_EQ(p.nick, "kept") << "the other members still load: " << c.json;
        }
        // A refused value leaves the field untouched: 2.5 is not cut to 2 for coins, and 300 does
        // not wrap to 44 in the one-byte lives.
        EXPECT_EQ(p.coins, 10) << c.json;
        EXPECT_EQ(p.lives, 3) << c.json;
    }

    // Text that stops in the middle is a parse failure, so the error is checked for the source
    // name alone, with no member path.
    Profile p;
    ReadContext ctx("broken.json");
    EXPECT_FALSE(FromJsonText("{\"coins\": ", p, ctx));
    EXPECT_NE(ctx.errors().at(0).find("broken.json"), std::string::npos);
    // This text is valid JSON but its root is a list. A second context makes at(0) the error of
    // this read, not of the one before.
    ReadContext ctx2("list.json");
    EXPECT_FALSE(FromJsonText("[1, 2]", p, ctx2));
    EXPECT_NE(ctx2.errors().at(0).find("expected an object"), std::string::npos);
}

TEST(JsonRecordTest, WritesInDeclarationOrderAndReadsBackTheSame) {
    Profile p;
    p.nick = "Ann";
    p.mode = Mode::Hard;
    p.scores = {3, 1, 2};
    p.stages = {{"Level1", 3}, {"Level2", 1}};
    p.current = {"Level2", 0};
    p.tint = {1, 0, 0, 0.5f};
    // The keys go in out of alphabetical order, so a map that sorted them would write alpha first
    // and fail.
    p.catalogue["zeta"] = 1;
    p.catalogue["alpha"] = 2;
    p.catalogue["mid"] = 3;
    std::string text = ToJsonText(p);
    // The volume appears as 0.800000011920929 because 0.8f is widened to double before writing.
    // Whole float values keep their ".0", while int fields have none.
    EXPECT_EQ(text,
              R"({"nick":"Ann","coins":10,"volume":0.800000011920929,"tutorialDone":false,"mode":2,"lives":3,)"
              R"("spawn":[0.0,1.0,0.0],"tint":[1.0,0.0,0.0,0.5],"scores":[3,1,2],)"
              R"("stages":[{"sceneName":"Level1","stars":3},{"sceneName":"Level2","stars":1}],)"
              R"("current":{"sceneName":"Level2","stars":0},"catalogue":{"zeta":1,"alpha":2,"mid":3}})");

    Profile back;
    // Four old scores are in place before reading three new ones, so a reader that appended or
    // overwrote element by element would leave extra 9s behind.
    back.scores = {9, 9, 9, 9};
    ReadContext ctx("round.json");
    ASSERT_TRUE(FromJsonText(text, back, ctx)) << ctx.errors().at(0);
    // Comparing texts covers the declared fields without needing an equality operator on Profile.
    EXPECT_EQ(ToJsonText(back), text);
    std::vector<std::string> keys;
    for (auto& [k, v] : back.catalogue) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"})) << "maps keep member order";
    EXPECT_EQ(back.catalogue.Find("mid") ? *back.catalogue.Find("mid") : -1, 3);

    // Colours also read as "#RRGGBB".
    ReadContext c3("c.json");
    // The tint still holds alpha 0.5 from the round trip, so the later check for 1 proves that a
    // six-digit colour sets alpha rather than leaving it.
    ASSERT_TRUE(FromJsonText(R"({"tint": "#FF8000"})", back, c3));
    // The green pair is hexadecimal 80, which is 128, giving 128 / 255 or about 0.502.
    EXPECT_FLOAT_EQ(back.tint.g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(back.tint.a, 1);
}
