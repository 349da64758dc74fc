// The command registry on a small provider of its own: tokenizer, conversions, overloads in order,
// help texts, errors and "Type.Method" look-up.
#include "console/ConsoleCommands.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A parameter type the converter does not know: a command taking it can be declared and listed,
// but no typed line will match it.
struct NoConversion {
    int x = 0;
};

// The provider under test. Its methods cover each kind of parameter and result the tests need,
// plus overloads, a void method, one that throws and a static one.
class TestCommands {
public:
    std::string Echo(const std::string& text) { return text; }
    int Add(int a, int b) { return a + b; }
    std::string Over(int) { return "int"; }
    std::string Over(const std::string&) { return "string"; }
    std::string Over(bool) { return "bool"; }  // after String: never reached, String takes any text
    bool Flag(bool b) { return b; }
    engine::Vector2 Point(engine::Vector2 v) { return v; }
    double Half(double d) { return d / 2; }
    void Nothing() {}
    // The exception's text comes back as the reply, "ERROR: the command broke", rather than
    // escaping from ExecuteCommand.
    std::string Fail() { throw std::runtime_error("the command broke"); }
    std::string Odd(NoConversion) { return "never"; }
    static int Twice(int x) { return 2 * x; }

    // The order of the entries matters for Over, since overloads are tried in the order declared
    // here. The casts are needed because `&S::Over` alone names three functions and the compiler
    // could not choose one.
    static void DeclareCommands(ConsoleCommandType<TestCommands>& t) {
        using S = TestCommands;
        t.Method("Echo", &S::Echo, {"text"}, "Says it back")
            .Method("Add", &S::Add, {"a", "b"}, "Adds two numbers")
            .Method("Over", static_cast<std::string (S::*)(int)>(&S::Over), {"n"}, "By number", "Numbers come first")
            .Method("Over", static_cast<std::string (S::*)(const std::string&)>(&S::Over), {"s"}, "By text")
            .Method("Over", static_cast<std::string (S::*)(bool)>(&S::Over), {"b"}, "By truth value")
            .Method("Flag", &S::Flag, {"b"}, "Truth value")
            .Method("Point", &S::Point, {"v"}, "A 2D vector")
            .Method("Half", &S::Half, {"d"}, "Half of it")
            .Method("Nothing", &S::Nothing, {}, "Answers nothing")
            .Method("Fail", &S::Fail, {}, "Always fails")
            .Method("Odd", &S::Odd, {"o"}, "Takes what no command line can give")
            .Method("ToString", &S::Fail, {}, "Hidden: object plumbing is never a command")
            .Static("Twice", &S::Twice, {"x"}, "Doubles a number");
    }
};

}  // namespace

CADENCE_CONSOLE_COMMANDS(TestCommands);

namespace {

// Each test sees only the provider it registers; whatever else the program registered comes back after.
class ConsoleCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What start-up would register for the test's own types.
        cadence_register_console_commands_TestCommands();
        // The copy has to be taken before the clear, or TearDown would put back an empty registry.
        saved_ = ConsoleCommands::consoleMethods();
        ConsoleCommands::consoleMethods().clear();
        ConsoleCommands::AddCommandProvider(&commands_);
    }
    // Also drops the entries that point at `commands_`, which is destroyed together with the
    // fixture right after this.
    void TearDown() override { ConsoleCommands::consoleMethods() = saved_; }

    // The empty target leaves the choice of instance to the registry, so commands run on
    // `commands_`. Failures come back as "ERROR: ..." text, which lets tests compare them like any
    // other reply.
    static std::string Run(const std::string& line) { return ConsoleCommands::ExecuteCommand(line, CmdTarget{}); }

    TestCommands commands_;
    // Keyed by the lower-case command name; the vector holds that name's overloads in the order
    // they are tried.
    std::map<std::string, std::vector<CmdMethodInfo>> saved_;
};

// Short builders for the expected tokens: T for plain text, C for a bracketed sub-command still
// unsplit, L for a parenthesised list.
CmdToken T(std::string s) { return CmdToken::Text(std::move(s)); }
CmdToken C(std::string s) { return CmdToken::Command(ConsoleCommandWrapper{std::move(s)}); }
CmdToken L(std::vector<CmdToken> items) { return CmdToken::List(std::move(items)); }

TEST(ConsoleTokenizer, SplitsQuotesBracketsAndLists) {
    struct Case {
        const char* line;
        std::vector<CmdToken> tokens;
    };
    // The rows fix three rules. A backslash escapes only a quote, so `back\slash` keeps its
    // backslash. An opener that is never closed is plain text, so `[unclosed x` gives two words.
    // Brackets are matched by their own kind only: `[a [b] c]` ends at the second "]", but `[a {b]
    // c}` ends at the first, leaving `c}` as a word.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b  c", {T("a"), T("b"), T("c")}},
        {"  spaced   ", {T("spaced")}},
        {"\"hello world\" x", {T("hello world"), T("x")}},
        {"\"say \\\"hi\\\"\"", {T("say \"hi\"")}},
        {"\"back\\slash\"", {T("back\\slash")}},
        {"\"\"", {T("")}},
        {"\"a\"b", {T("a"), T("b")}},
        {"\"unclosed word", {T("\"unclosed"), T("word")}},
        {"[help quality]", {C("help quality")}},
        {"[ spaced ]", {C("spaced")}},
        {"[a [b] c] d", {C("a [b] c"), T("d")}},
        {"{x {y}} z", {C("x {y}"), T("z")}},
        {"[a {b] c}", {C("a {b"), T("c}")}},
        {"[unclosed x", {T("[unclosed"), T("x")}},
        {"(1 2) 3", {L({T("1"), T("2")}), T("3")}},
        {"()", {L({})}},
        {"( \"x y\" [z] )", {L({T("x y"), C("z")})}},
        {"(1 (2 3) 4)", {L({T("1"), T("(2"), T("3")}), T("4)")}},
        {"(open", {T("(open")}},
        {"a\tb", {T("a\tb")}},  // only spaces separate tokens
    };
    for (const auto& c : cases) EXPECT_EQ(ConsoleCommands::SplitParams(c.line), c.tokens) << "line: " << c.line;
}

TEST(ConsoleTokenizer, RefusesNestingBeyondTheLimitWithAClearError) {
    // A list runs to the first ")", so parentheses never nest: the inner ones stay plain text.
    std::string deep = std::string(40, '(') + "x" + std::string(40, ')');
    // The first of the 40 "(" opens the list and the first ")" closes it, so 39 openers stay
    // inside with the x and 39 closers follow as a separate word.
    EXPECT_EQ(ConsoleCommands::SplitParams(deep),
              (std::vector<CmdToken>{L({T(std::string(39, '(') + "x")}), T(std::string(39, ')'))}));
    // Sub-commands do nest; past the limit the line is refused instead of exhausting the stack.
    std::string brackets = std::string(40, '[') + "help" + std::string(40, ']');
    std::string r = ConsoleCommands::ExecuteCommand(brackets, CmdTarget{});
    // `rfind` with position 0 is a prefix test, so whatever text follows the limit in the message
    // is left open.
    EXPECT_EQ(r.rfind("ERROR: Commands nested deeper than 16 levels", 0), 0u) << r;
}

TEST(ConsoleTokenizer, MalformedLinesNeverCrash) {
    const char* lines[] = {"\"", "\\\"", "[", "]", "{", "}", "(", ")", "[[[", "]]]", "(((", ")))", "\"\\", "[\"]\"",
                           "([)]", "{(})", "\" \" \" \"", "\xff\xfe", "( ( ( ", "[ ] [ ]"};
    // Only the absence of an exception is checked, not the tokens or the reply. Each line goes
    // through the splitter alone and then through the whole execution path, where a bracketed part
    // is split again.
    for (const char* l : lines) {
        EXPECT_NO_THROW(ConsoleCommands::SplitParams(l)) << l;
        EXPECT_NO_THROW(ConsoleCommands::ExecuteCommand(l, CmdTarget{})) << l;
    }
}

// Each row is split like a real command line and then converted, so quoting and lists take part.
// For instance, the quoted ` 4 ` reaches the int conversion as one token with its spaces.
TEST(ConsoleConversions, ConvertTokensToParameterTypes) {
    struct Case {
        std::type_index type;
        const char* line;
        bool ok;
        std::function<bool(const std::any&)> check;
    };
    // These return predicates for the rows. `any_cast` throws when the stored type differs, so a
    // row also proves that the converter stored exactly the requested type.
    auto isInt = [](int v) { return [v](const std::any& a) { return std::any_cast<int>(a) == v; }; };
    auto isBool = [](bool v) { return [v](const std::any& a) { return std::any_cast<bool>(a) == v; }; };
    // Exact comparison works because 2.5, 1000 and -0.25 have exact binary forms; a row such as
    // 0.1 would depend on how the text is rounded to float.
    auto isFloat = [](float v) { return [v](const std::any& a) { return std::any_cast<float>(a) == v; }; };
    auto isVec = [](float x, float y) {
        return [x, y](const std::any& a) { return std::any_cast<engine::Vector2>(a) == engine::Vector2(x, y); };
    };
    auto isText = [](std::string v) { return [v](const std::any& a) { return std::any_cast<std::string>(a) == v; }; };
    // Numbers must fit whole: 2.5 is no int, and 99999999999 is refused rather than clipped to the
    // int range. A Vector2 can come from one list token, `(1 2)`, or from two plain tokens, `1.5
    // -2`, but a list must hold exactly two items.
    const Case cases[] = {
        {typeid(int), "2", true, isInt(2)},
        {typeid(int), "-7", true, isInt(-7)},
        {typeid(int), "+3", true, isInt(3)},
        {typeid(int), "\" 4 \"", true, isInt(4)},
        {typeid(int), "2.5", false, nullptr},
        {typeid(int), "two", false, nullptr},
        {typeid(int), "99999999999", false, nullptr},
        {typeid(int), "\"\"", false, nullptr},
        {typeid(int), "(1 2)", false, nullptr},
        {typeid(bool), "1", true, isBool(true)},
        {typeid(bool), "yes", true, isBool(true)},
        {typeid(bool), "ON", true, isBool(true)},
        {typeid(bool), "True", true, isBool(true)},
        {typeid(bool), "0", true, isBool(false)},
        {typeid(bool), "No", true, isBool(false)},
        {typeid(bool), "off", true, isBool(false)},
        {typeid(bool), "FALSE", true, isBool(false)},
        {typeid(bool), "maybe", false, nullptr},
        {typeid(bool), "2", false, nullptr},
        {typeid(float), "2.5", true, isFloat(2.5f)},
        {typeid(float), "1e3", true, isFloat(1000.0f)},
        {typeid(float), "-0.25", true, isFloat(-0.25f)},
        {typeid(float), "nan", false, nullptr},
        {typeid(float), "inf", false, nullptr},
        {typeid(float), "1,5", false, nullptr},
        {typeid(engine::Vector2), "(1 2)", true, isVec(1, 2)},
        {typeid(engine::Vector2), "1.5 -2", true, isVec(1.5f, -2)},
        {typeid(engine::Vector2), "(1)", false, nullptr},
        {typeid(engine::Vector2), "(1 2 3)", false, nullptr},
        {typeid(engine::Vector2), "1", false, nullptr},
        {typeid(engine::Vector2), "(a b)", false, nullptr},
        {typeid(std::string), "word", true, isText("word")},
        {typeid(std::string), "\"two words\"", true, isText("two words")},
        {typeid(std::string), "(a b)", false, nullptr},
        {typeid(NoConversion), "1", false, nullptr},
    };
    for (const auto& c : cases) {
        auto tokens = ConsoleCommands::SplitParams(c.line);
        size_t index = 0;
        std::any out;
        // Convert moves `index` past the tokens it used, two for `1.5 -2` and one for `(1 2)`. A
        // conversion that leaves tokens over counts as a refusal here, just as a surplus parameter
        // does for a command.
        bool ok = ConsoleTypeConversion::Convert(c.type, tokens, index, out) && index == tokens.size();
        EXPECT_EQ(ok, c.ok) << c.type.name() << " from " << c.line;
        // Refused rows carry a null check, and calling an empty `std::function` throws, so both
        // sides must agree before it is called.
        if (ok && c.ok) {
            EXPECT_TRUE(c.check(out)) << c.type.name() << " from " << c.line;
        }
    }
}

TEST_F(ConsoleCommandsTest, RunsCommandsWithConvertedParametersIgnoringCase) {
    EXPECT_EQ(Run("add 2 3"), "5");
    EXPECT_EQ(Run("ADD -2 3"), "1");
    EXPECT_EQ(Run("eCHo \"two words\""), "two words");
    // Replies are text in a fixed form: a bool prints as "True" whatever word was typed, a vector
    // gets a comma between its parts, and a void method gives an empty string.
    EXPECT_EQ(Run("flag on"), "True");
    EXPECT_EQ(Run("point (1.5 2)"), "(1.5, 2)");
    EXPECT_EQ(Run("point 3 4"), "(3, 4)");
    EXPECT_EQ(Run("half 5"), "2.5");
    EXPECT_EQ(Run("nothing"), "");
}

TEST_F(ConsoleCommandsTest, TriesOverloadsInRegistrationOrder) {
    EXPECT_EQ(Run("over 5"), "int");
    // "five" fails the int overload and falls through to the string one. "true" would suit the
    // bool overload, but the string one comes earlier and takes it.
    EXPECT_EQ(Run("over five"), "string");
    EXPECT_EQ(Run("over true"), "string");
}

TEST_F(ConsoleCommandsTest, BracketedSubCommandsRunFirst) {
    // The inner reply replaces the bracketed token as text: `add 1 2` gives "3", which is then
    // converted to int for 3 + 4 = 7.
    EXPECT_EQ(Run("add [add 1 2] 4"), "7");
    EXPECT_EQ(Run("echo {echo [echo deep]}"), "deep");
    // Sub-commands are also run inside a list, so this becomes `point (2 3)` before any
    // conversion.
    EXPECT_EQ(Run("point ([add 1 1] 3)"), "(2, 3)");
    // Even the command name may come from a sub-command: the reply "add" is looked up and run with
    // 1 and 1.
    EXPECT_EQ(Run("[echo add] 1 1"), "2");
    // An inner failure becomes the reply of the whole line; the outer command is not tried with
    // the error text as a parameter.
    EXPECT_EQ(Run("add [nosuch] 1"), "ERROR: Unknown command \"nosuch\"");
}

TEST_F(ConsoleCommandsTest, ErrorsNameTheCommandAndTheParameters) {
    EXPECT_EQ(Run("nosuch 1 2"), "ERROR: Unknown command \"nosuch\"");
    // An empty line has no tokens, so the name looked up is the empty string.
    EXPECT_EQ(Run(""), "ERROR: Unknown command \"\"");
    EXPECT_EQ(Run("add 1 two"), "ERROR: Could not find matching parameter list for command \"add\" with parameters [1 two].");
    EXPECT_EQ(Run("add 1 2 3"), "ERROR: Could not find matching parameter list for command \"add\" with parameters [1 2 3].");
    // The message repeats the name as typed, not as declared or keyed, and puts a list parameter
    // back in its parentheses.
    EXPECT_EQ(Run("Add (1 2)"), "ERROR: Could not find matching parameter list for command \"Add\" with parameters [(1 2)].");
    EXPECT_EQ(Run("odd 1"), "ERROR: Could not find matching parameter list for command \"odd\" with parameters [1].");
    EXPECT_EQ(Run("fail"), "ERROR: the command broke");
    EXPECT_EQ(Run("tostring"), "ERROR: Unknown command \"tostring\"");
}

TEST_F(ConsoleCommandsTest, TypeDotMethodFindsOnlyRegisteredStaticMethods) {
    EXPECT_EQ(Run("TestCommands.Twice 4"), "8");
    EXPECT_EQ(Run("testcommands.TWICE 5"), "10");
    // Echo exists but needs an instance, so the dotted form reports it exactly like a name nobody
    // registered.
    EXPECT_EQ(Run("TestCommands.Echo x"), "ERROR: Unknown command \"TestCommands.Echo\"");
    EXPECT_EQ(Run("std.system ls"), "ERROR: Unknown command \"std.system\"");
    EXPECT_EQ(ConsoleCommands::FindStaticMethods("TESTCOMMANDS", "twice").size(), 1u);
    // Registered statics are commands of their own too.
    EXPECT_EQ(Run("twice 3"), "6");
}

TEST_F(ConsoleCommandsTest, RunsOnTheGivenInstanceOrRefusesAnotherType) {
    TestCommands other;
    EXPECT_EQ(ConsoleCommands::Execute("echo hi", CmdTarget::Of(&other)), "hi");
    int wrong = 0;
    // Execute throws where ExecuteCommand turns the failure into text. The target carries its
    // type, so an int is refused instead of being treated as a TestCommands.
    EXPECT_THROW(ConsoleCommands::Execute("echo hi", CmdTarget::Of(&wrong)), ConsoleCommandException);
    ConsoleCommands::RemoveCommandProvider(&commands_);
    EXPECT_EQ(ConsoleCommands::GetCommand("echo"), nullptr);
    EXPECT_NE(ConsoleCommands::GetCommand("twice"), nullptr);  // statics have no instance to remove
}

TEST_F(ConsoleCommandsTest, StaticOnlyProviderRegistersStaticMethods) {
    ConsoleCommands::consoleMethods().clear();
    // A null instance tells nothing about its type, so the type description is passed by hand;
    // only the static Twice can be registered without an object.
    ConsoleCommands::AddCommandProvider(nullptr, &ConsoleCommandTypeOf<TestCommands>());
    EXPECT_EQ(ConsoleCommands::consoleMethods().size(), 1u);
    EXPECT_NE(ConsoleCommands::GetCommand("TWICE"), nullptr);
    ConsoleCommands::AddCommandProvider(nullptr, nullptr);  // nothing at all: nothing happens
    EXPECT_EQ(ConsoleCommands::consoleMethods().size(), 1u);
}

TEST_F(ConsoleCommandsTest, HelpListsEveryOverloadBetweenRulers) {
    ConsoleCommands::consoleMethods().clear();
    // Only two commands, so the whole text can be compared.
    auto& all = ConsoleCommands::consoleMethods();
    // Fills the registry by hand under lower-case keys. Echo is declared before Add, yet the
    // expected text starts with Add because the map sorts by key.
    for (const auto& m : ConsoleCommandTypeOf<TestCommands>().methods)
        if (m->name == "Echo" || m->name == "Add") all[m->name == "Echo" ? "echo" : "add"].push_back({&commands_, m});
    // The closing ruler is one dash shorter than the opening one, so the two cannot share a
    // constant here.
    EXPECT_EQ(ConsoleCommands::GetAllCommandHelps(),
              "-----------------------\n"
              "> Add (Int32 a, Int32 b)\n"
              "> Adds two numbers\n"
              "\n"
              "> Echo (String text)\n"
              "> Says it back\n"
              "----------------------");
}

TEST_F(ConsoleCommandsTest, HelpOfOneCommandShowsDetailsBetweenLongRulers) {
    const std::string ruler(89, '-');
    // Overloads keep their registration order, with a blank line between them but none before the
    // closing ruler. The details line appears only for the first, the one declared with a fourth
    // text.
    EXPECT_EQ(ConsoleCommands::GetCommandHelp("OVER"), ruler + "\n"
                                                              "> Over (Int32 n)\n"
                                                              "> By number\n"
                                                              "> Numbers come first\n"
                                                              "\n"
                                                              "> Over (String s)\n"
                                                              "> By text\n"
                                                              "\n"
                                                              "> Over (Boolean b)\n"
                                                              "> By truth value\n" +
                                                              ruler);
    // Without parameters the parentheses follow the name directly, with no space as in `Over
    // (Int32 n)`.
    EXPECT_EQ(ConsoleCommands::GetCommandHelp("nothing"), ruler + "\n> Nothing()\n> Answers nothing\n" + ruler);
    EXPECT_EQ(ConsoleCommands::GetCommandHelp("nosuch"), "Command \"nosuch\" not found.");
}

TEST_F(ConsoleCommandsTest, AllCommandsComeInHelpOrder) {
    std::vector<std::string> names;
    for (const auto& m : ConsoleCommands::GetAllCommands()) names.push_back(m.declaration());
    // Stops the test here if the list is empty, since `front` and `back` on an empty vector are
    // undefined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "Add (Int32 a, Int32 b)");
    EXPECT_EQ(names.back(), "Twice (Int32 x)");
    // A command that no line can call is still listed, once, with its unknown parameter type shown
    // as Object.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Odd (Object o)"), 1);
}

}  // namespace
