#include "console/ConsoleCommands.h"

#include "platform/Log.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

bool IsTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Text of white space alone gives an empty string, since `b` runs up to `e` and the second loop
// then stops at once.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsTrimSpace(s[b])) ++b;
    while (e > b && IsTrimSpace(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Folds ASCII letters only and ignores the locale; the bytes of UTF-8 characters stay as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) { return a.size() == b.size() && Lower(a) == Lower(b); }

// Help lists read alphabetically as a person expects: case folded first, exact spelling as tie-break.
bool HelpOrder(const std::string& a, const std::string& b) {
    std::string la = Lower(a), lb = Lower(b);
    if (la != lb) return la < lb;
    return a < b;
}

// A `from` at or past the end gives an empty string, as for the parameters of a command typed
// without any.
std::string JoinTokens(const std::vector<CmdToken>& tokens, size_t from) {
    std::string out;
    for (size_t i = from; i < tokens.size(); ++i) {
        if (i > from) out += ' ';
        out += tokens[i].ToString();
    }
    return out;
}

// Position of the bracket closing the one at `open`, counting nested pairs of the same kind.
size_t MatchingBracket(const std::string& s, size_t open) {
    char o = s[open], c = o == '[' ? ']' : '}';
    int depth = 0;
    // In "[a [b] c]" the depth goes 1, 2, 1, 0 and the result is index 8. If the depth never
    // returns to 0 the result is npos, and Split then treats the text as a plain word.
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == o) ++depth;
        else if (s[i] == c && --depth == 0) return i;
    }
    return std::string::npos;
}

// The closing quote: the next double quote not preceded by a backslash.
size_t ClosingQuote(const std::string& s, size_t open) {
    // Starting after the opening quote keeps `i - 1` in range, and an empty pair of quotes closes
    // at once because the character before is the quote itself.
    for (size_t i = open + 1; i < s.size(); ++i)
        if (s[i] == '"' && s[i - 1] != '\\') return i;
    return std::string::npos;
}

// Only a backslash before a double quote is removed; any other backslash stays in the text, so a
// path such as C:\temp comes through whole.
std::string Unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Makes the routine that reads one token as a T. As with the other routines in the tables, `index`
// moves past what was used only on success; on failure `index` and `out` are left alone.
template <class T>
ConsoleConversionRoutine NumberRoutine() {
    return [](const std::vector<CmdToken>& tokens, size_t& index, std::any& out) {
        if (index >= tokens.size() || tokens[index].kind != CmdToken::Kind::Text) return false;
        auto v = ConsoleTypeConversion::ParseNumber<T>(tokens[index].text);
        if (!v) return false;
        out = *v;
        ++index;
        return true;
    };
}

}  // namespace

// ---- tokens --------------------------------------------------------------------------------------

std::string CmdToken::ToString() const {
    // Writes a token back as text for command names and error messages. It is not an exact inverse
    // of Split: quotes are gone, and a command typed in braces shows with square brackets.
    switch (kind) {
        case Kind::Text: return text;
        case Kind::Command: return "[" + text + "]";
        case Kind::List: return "(" + JoinTokens(items, 0) + ")";
    }
    return text;
}

std::string CmdDeclarationText(const CmdMethodDef& d) {
    if (d.parameters.empty()) return d.name + "()";
    std::string s = d.name + " (";
    for (size_t i = 0; i < d.parameters.size(); ++i) {
        if (i) s += ", ";
        s += d.parameters[i].typeName + " " + d.parameters[i].name;
    }
    return s + ")";
}

std::string ConsoleDemangledTypeName(const std::type_info& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && d) ? d : t.name();
    // __cxa_demangle returns a malloc'ed buffer that the caller owns. On failure it is null, which
    // free accepts.
    std::free(d);
    // The console knows types by their plain name, as a developer types it.
    if (auto p = name.rfind("::"); p != std::string::npos) name = name.substr(p + 2);
    return name;
}

// ---- conversions ---------------------------------------------------------------------------------

std::optional<bool> ConsoleTypeConversion::ParseBool(const std::string& text) {
    std::string t = Lower(text);
    if (t == "1" || t == "yes" || t == "on" || t == "true") return true;
    if (t == "0" || t == "no" || t == "off" || t == "false") return false;
    return std::nullopt;
}

template <class T>
std::optional<T> ConsoleTypeConversion::ParseNumber(const std::string& raw) {
    // The whole text must be the number (surrounding white space allowed, as the standard parse does);
    // "2.5" is no integer and "99999999999" no Int32.
    std::string text = Trim(raw);
    const char* b = text.data();
    const char* e = b + text.size();
    // from_chars takes no leading plus, so it is skipped here. Without the second test "+-5" would
    // then be read as -5.
    if (b != e && *b == '+') {
        ++b;
        if (b != e && *b == '-') return std::nullopt;
    }
    if (b == e) return std::nullopt;
    T value{};
    std::from_chars_result r;
    // The general format takes both "1500" and "1.5e3".
    if constexpr (std::is_floating_point_v<T>) r = std::from_chars(b, e, value, std::chars_format::general);
    else r = std::from_chars(b, e, value);
    // An unread rest, as in "12abc", fails on the pointer; a value too big for the type, such as
    // "300" for uint8_t, fails on the error code.
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        // NaN or infinity would poison whatever game value the command sets.
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// The template's body is in this source file, so other files can link only against the types
// listed here; a new number type needs a line here and one in standardConversions. `long` and
// `long long` are distinct types even where they have the same size, hence both.
template std::optional<std::int8_t> ConsoleTypeConversion::ParseNumber<std::int8_t>(const std::string&);
template std::optional<std::uint8_t> ConsoleTypeConversion::ParseNumber<std::uint8_t>(const std::string&);
template std::optional<std::int16_t> ConsoleTypeConversion::ParseNumber<std::int16_t>(const std::string&);
template std::optional<std::uint16_t> ConsoleTypeConversion::ParseNumber<std::uint16_t>(const std::string&);
template std::optional<std::int32_t> ConsoleTypeConversion::ParseNumber<std::int32_t>(const std::string&);
template std::optional<std::uint32_t> ConsoleTypeConversion::ParseNumber<std::uint32_t>(const std::string&);
template std::optional<long> ConsoleTypeConversion::ParseNumber<long>(const std::string&);
template std::optional<unsigned long> ConsoleTypeConversion::ParseNumber<unsigned long>(const std::string&);
template std::optional<long long> ConsoleTypeConversion::ParseNumber<long long>(const std::string&);
template std::optional<unsigned long long> ConsoleTypeConversion::ParseNumber<unsigned long long>(const std::string&);
template std::optional<float> ConsoleTypeConversion::ParseNumber<float>(const std::string&);
template std::optional<double> ConsoleTypeConversion::ParseNumber<double>(const std::string&);

// Conversions that Convert tries before the standard ones. The table is built on first use, so it
// is ready even for code that runs during static initialisation. It is returned by mutable
// reference, and an entry added for a number type takes precedence over the standard one.
std::map<std::type_index, ConsoleConversionRoutine>& ConsoleTypeConversion::methods() {
    static std::map<std::type_index, ConsoleConversionRoutine> m = [] {
        std::map<std::type_index, ConsoleConversionRoutine> r;
        r[typeid(std::string)] = [](const std::vector<CmdToken>& tokens, size_t& index, std::any& out) {
            if (index >= tokens.size() || tokens[index].kind != CmdToken::Kind::Text) return false;
            out = tokens[index++].text;
            return true;
        };
        r[typeid(bool)] = [](const std::vector<CmdToken>& tokens, size_t& index, std::any& out) {
            if (index >= tokens.size() || tokens[index].kind != CmdToken::Kind::Text) return false;
            auto v = ParseBool(tokens[index].text);
            if (!v) return false;
            out = *v;
            ++index;
            return true;
        };
        // Takes either one list of two numbers or two separate number tokens, so "(1 2)" and "1 2"
        // give the same vector. The first form moves `index` by 1, the second by 2.
        r[typeid(engine::Vector2)] = [](const std::vector<CmdToken>& tokens, size_t& index, std::any& out) {
            if (index >= tokens.size()) return false;
            auto number = [](const CmdToken& t) {
                return t.kind == CmdToken::Kind::Text ? ParseNumber<float>(t.text) : std::nullopt;
            };
            const CmdToken& t = tokens[index];
            if (t.kind == CmdToken::Kind::List) {
                if (t.items.size() != 2) return false;
                auto x = number(t.items[0]), y = number(t.items[1]);
                if (!x || !y) return false;
                out = engine::Vector2(*x, *y);
                ++index;
                return true;
            }
            // The second form needs another token after this one; without the check the read below
            // would run past the end.
            if (index + 1 >= tokens.size()) return false;
            auto x = number(t), y = number(tokens[index + 1]);
            if (!x || !y) return false;
            out = engine::Vector2(*x, *y);
            index += 2;
            return true;
        };
        return r;
    }();
    return m;
}

std::map<std::type_index, ConsoleConversionRoutine>& ConsoleTypeConversion::standardConversions() {
    static std::map<std::type_index, ConsoleConversionRoutine> m = [] {
        std::map<std::type_index, ConsoleConversionRoutine> r;
        r[typeid(std::int8_t)] = NumberRoutine<std::int8_t>();
        r[typeid(std::uint8_t)] = NumberRoutine<std::uint8_t>();
        r[typeid(std::int16_t)] = NumberRoutine<std::int16_t>();
        r[typeid(std::uint16_t)] = NumberRoutine<std::uint16_t>();
        r[typeid(std::int32_t)] = NumberRoutine<std::int32_t>();
        r[typeid(std::uint32_t)] = NumberRoutine<std::uint32_t>();
        r[typeid(long)] = NumberRoutine<long>();
        r[typeid(unsigned long)] = NumberRoutine<unsigned long>();
        r[typeid(long long)] = NumberRoutine<long long>();
        r[typeid(unsigned long long)] = NumberRoutine<unsigned long long>();
        r[typeid(float)] = NumberRoutine<float>();
        r[typeid(double)] = NumberRoutine<double>();
        return r;
    }();
    return m;
}

bool ConsoleTypeConversion::CanConvert(std::type_index type) {
    return methods().count(type) || standardConversions().count(type);
}

// Reads one parameter starting at `tokens[index]`. When the first table knows the type its answer
// is final: a failure there does not fall back to the standard table.
bool ConsoleTypeConversion::Convert(std::type_index type, const std::vector<CmdToken>& tokens, size_t& index,
                                    std::any& out) {
    if (auto it = methods().find(type); it != methods().end()) return it->second(tokens, index, out);
    if (auto it = standardConversions().find(type); it != standardConversions().end())
        return it->second(tokens, index, out);
    return false;  // registered, but no command line can ever give it this parameter
}

// ---- registry ------------------------------------------------------------------------------------

std::map<std::string, std::vector<CmdMethodInfo>>& ConsoleCommands::consoleMethods() {
    // Keyed by lower-case name, which makes the lookup ignore case. Each list holds the overloads
    // in the order they were added, and that is the order in which ExecuteAt tries them.
    static std::map<std::string, std::vector<CmdMethodInfo>> m;
    return m;
}

static std::vector<const CmdTypeInfo*>& TypeList() {
    static std::vector<const CmdTypeInfo*> t;
    return t;
}

// Keeps the pointer, not a copy, so a registered type has to stay alive as long as commands are
// used. Registering it again changes nothing, and the order counts: FindStaticMethods stops at the
// first type with a matching name.
void ConsoleCommands::RegisterType(const CmdTypeInfo* type) {
    if (!type) return;
    auto& t = TypeList();
    if (std::find(t.begin(), t.end(), type) == t.end()) t.push_back(type);
}

const std::vector<const CmdTypeInfo*>& ConsoleCommands::types() { return TypeList(); }

// With a null instance only the static methods become commands. The instance is kept as a raw
// pointer, so its owner must call RemoveCommandProvider before destroying it.
void ConsoleCommands::AddCommandProvider(void* instance, const CmdTypeInfo* type) {
    if (!type) return;
    RegisterType(type);
    for (const auto& m : type->methods) {
        if (!instance && !m->isStatic) continue;
        // These names are kept out of the command list, compared with exact case. A static method
        // so named can still be reached as Type.Method, because the type itself is registered.
        if (m->name == "ToString" || m->name == "Equals" || m->name == "GetHashCode" || m->name == "GetType") continue;
        // Static methods are stored without an instance, so they stay registered when the provider
        // that brought them is removed.
        consoleMethods()[Lower(m->name)].push_back(CmdMethodInfo{m->isStatic ? nullptr : instance, m});
    }
}

void ConsoleCommands::RemoveCommandProvider(const void* instance) {
    // Static entries hold a null instance, so a null argument would match and erase all of them.
    if (!instance) return;
    auto& all = consoleMethods();
    for (auto it = all.begin(); it != all.end();) {
        std::erase_if(it->second, [instance](const CmdMethodInfo& m) { return m.instance == instance; });
        // A name whose last method is gone is erased too, so GetCommand answers null for it and
        // not an empty list. Taking the iterator from erase keeps the loop valid.
        it = it->second.empty() ? all.erase(it) : std::next(it);
    }
}

// The pointer leads into the registry itself and dangles once RemoveCommandProvider erases that
// name.
const std::vector<CmdMethodInfo>* ConsoleCommands::GetCommand(const std::string& cmd) {
    auto it = consoleMethods().find(Lower(cmd));
    return it == consoleMethods().end() ? nullptr : &it->second;
}

// Sorts pointers to the lists, not the methods, so the overloads of a name stay together in the
// order they were added. The result is a copy that later registry changes do not touch.
std::vector<CmdMethodInfo> ConsoleCommands::GetAllCommands() {
    std::vector<const std::vector<CmdMethodInfo>*> lists;
    for (auto& [name, list] : consoleMethods())
        if (!list.empty()) lists.push_back(&list);
    std::stable_sort(lists.begin(), lists.end(),
                     [](auto* a, auto* b) { return HelpOrder(a->front().name(), b->front().name()); });
    std::vector<CmdMethodInfo> out;
    for (auto* l : lists) out.insert(out.end(), l->begin(), l->end());
    return out;
}

std::string ConsoleCommands::GetAllCommandHelps() {
    std::string s = "-----------------------\n";
    bool first = true;
    for (const auto& m : GetAllCommands()) {
        if (!first) s += "\n";
        first = false;
        s += "> " + m.declaration() + "\n";
        s += "> " + m.briefDescription() + "\n";
    }
    s += "----------------------";
    return s;
}

// Looks up plain command names only, so a method that can be reached only as Type.Method is
// reported as not found. All overloads of the name are listed, with a blank line between them.
std::string ConsoleCommands::GetCommandHelp(const std::string& cmd) {
    const auto* list = GetCommand(cmd);
    if (!list || list->empty()) return "Command \"" + cmd + "\" not found.";
    const std::string ruler(89, '-');
    std::string s = ruler + "\n";
    bool first = true;
    for (const auto& m : *list) {
        if (!first) s += "\n";
        first = false;
        s += "> " + m.declaration() + "\n";
        s += "> " + m.briefDescription() + "\n";
        if (!m.detailDescription().empty()) s += "> " + m.detailDescription() + "\n";
    }
    return s + ruler;
}

// Finds static methods for the Type.Method form, ignoring case in both names. The instance stays
// null because a static method has no object.
std::vector<CmdMethodInfo> ConsoleCommands::FindStaticMethods(const std::string& className, const std::string& methodName) {
    std::vector<CmdMethodInfo> out;
    for (const CmdTypeInfo* t : TypeList()) {
        if (!EqualsIgnoreCase(t->name, className)) continue;
        for (const auto& m : t->methods)
            if (m->isStatic && EqualsIgnoreCase(m->name, methodName)) out.push_back(CmdMethodInfo{nullptr, m});
        break;  // only the first type of that name
    }
    return out;
}

// ---- command lines -------------------------------------------------------------------------------

std::vector<CmdToken> ConsoleCommands::SplitParams(const std::string& text) { return Split(text, 0); }

// Each round takes one token off the front and trims the rest. The line give "big sword" [count 2]
// (1 2) yields the text give, the text big sword, the command count 2 and a list of two texts. An
// opening quote or bracket without its partner is read as the start of a plain word.
std::vector<CmdToken> ConsoleCommands::Split(const std::string& input, int depth) {
    if (depth > kMaxNesting)
        throw ConsoleCommandException("Command line nested deeper than " + std::to_string(kMaxNesting) + " levels");
    std::vector<CmdToken> tokens;
    std::string s = Trim(input);
    while (!s.empty()) {
        size_t next = std::string::npos;  // where the rest of the line starts
        bool done = false;
        char c = s[0];
        if (c == '"') {
            size_t close = ClosingQuote(s, 0);
            if (close != std::string::npos) {
                // Quoted text is a text token whatever it holds, so brackets inside quotes are not
                // run as a command.
                tokens.push_back(CmdToken::Text(Unescape(s.substr(1, close - 1))));
                next = close + 1;
                done = true;
            }
        } else if (c == '[' || c == '{') {
            size_t close = MatchingBracket(s, 0);
            if (close != std::string::npos) {
                // The inside is kept unsplit; RunSubCommands later runs it as a line of its own.
                tokens.push_back(CmdToken::Command(ConsoleCommandWrapper{Trim(std::string_view(s).substr(1, close - 1))}));
                next = close + 1;
                done = true;
            }
        } else if (c == '(') {
            // A list ends at the first closing parenthesis; pairs are not counted as they are for
            // brackets.
            size_t close = s.find(')');
            if (close != std::string::npos) {
                tokens.push_back(CmdToken::List(Split(s.substr(1, close - 1), depth + 1)));
                next = close + 1;
                done = true;
            }
        }
        if (!done) {
            // A plain word runs to the next space, or to the end of the line if there is none.
            // Brackets and quotes in the middle of a word have no special meaning.
            size_t space = s.find(' ');
            tokens.push_back(CmdToken::Text(s.substr(0, space)));
            next = space;
        }
        // Each token takes at least one character, as `s` is trimmed and starts with a non-space,
        // so the loop ends. Trim returns a new string, so the view into `s` is finished with
        // before `s` is overwritten.
        s = next == std::string::npos ? std::string() : Trim(std::string_view(s).substr(next));
    }
    return tokens;
}

// Runs sub-commands from left to right and puts the result of each in its place, after which only
// texts and lists remain. A result is not split again: "1 2" stays one text token. Lists keep the
// same depth because they add no level of command. An exception from a sub-command ends the whole
// line.
void ConsoleCommands::RunSubCommands(std::vector<CmdToken>& tokens, const CmdTarget& instance, int depth) {
    for (auto& t : tokens) {
        if (t.kind == CmdToken::Kind::Command) t = CmdToken::Text(ExecuteAt(t.text, instance, depth + 1));
        else if (t.kind == CmdToken::Kind::List) RunSubCommands(t.items, instance, depth);
    }
}

// Tells whether this overload fits and fills `args` with its values. For a Vector2 and an int,
// "move 1 2 5" takes the index from 1 to 3 to 4, which equals the token count, so it matches; one
// more token and it would not.
bool ConsoleCommands::MatchParameters(const CmdMethodDef& m, const std::vector<CmdToken>& tokens,
                                      std::vector<std::any>& args) {
    // The caller reuses one vector for each candidate, so values left by an overload that failed
    // halfway must go.
    args.clear();
    // Token 0 is the command's name.
    size_t index = 1;
    for (const auto& p : m.parameters) {
        std::any value;
        if (!ConsoleTypeConversion::Convert(p.type, tokens, index, value)) return false;
        args.push_back(std::move(value));
    }
    return index == tokens.size();
}

std::string ConsoleCommands::Execute(const std::string& command, const CmdTarget& instance) {
    return ExecuteAt(command, instance, 0);
}

std::string ConsoleCommands::ExecuteAt(const std::string& command, const CmdTarget& instance, int depth) {
    // Each sub-command adds a level, so the limit ends deep nesting with an error message before
    // it can exhaust the stack.
    if (depth > kMaxNesting)
        throw ConsoleCommandException("Commands nested deeper than " + std::to_string(kMaxNesting) + " levels");
    std::vector<CmdToken> tokens = Split(command, 0);
    // Sub-commands run before the name is looked up, so the name may itself come from one. Their
    // effects also remain when the outer command turns out to be unknown.
    RunSubCommands(tokens, instance, depth);
    const std::string name = tokens.empty() ? std::string() : tokens[0].ToString();

    std::vector<CmdMethodInfo> candidates;
    // The list is copied because the invoked command may add or remove providers, which would
    // change the registry's list during the loop below.
    if (const auto* list = GetCommand(name)) candidates = *list;
    if (candidates.empty()) {
        // Tried only when no command has the plain name. The last dot separates the parts:
        // "Game.Tools.Reset" looks for Reset in a type named "Game.Tools". A dot at the very start
        // or end does not count.
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && dot + 1 < name.size())
            candidates = FindStaticMethods(name.substr(0, dot), name.substr(dot + 1));
    }
    if (candidates.empty()) throw ConsoleCommandException("Unknown command \"" + name + "\"");

    std::vector<std::any> args;
    // The first overload that fits is called, with no search for a better one: if a string version
    // was added before an int version, "5" goes to the string version.
    for (const auto& c : candidates) {
        if (!MatchParameters(*c.method, tokens, args)) continue;
        void* self = nullptr;
        if (!c.method->isStatic) {
            // An object passed by the caller takes the place of the registered instance. One of
            // the wrong type ends the command here; later overloads are not tried.
            if (instance.object) {
                // Calling a method on an object of another type would be undefined; refuse it.
                if (instance.type != c.method->ownerType)
                    throw ConsoleCommandException("Command \"" + name + "\" cannot run on an object of another type");
                self = instance.object;
            } else {
                self = c.instance;
            }
            if (!self) throw ConsoleCommandException("Command \"" + name + "\" has no object to run on");
        }
        return c.method->invoke(self, args);
    }
    throw ConsoleCommandException("Could not find matching parameter list for command \"" + name +
                                  "\" with parameters [" + JoinTokens(tokens, 1) + "].");
}

// Logs the line and runs it with no target, so instance methods use their registered object. The
// overload with a target does not log.
std::string ConsoleCommands::ExecuteCommand(const std::string& cmd) {
    engine::Debug::Log("Execute:" + cmd);
    return ExecuteCommand(cmd, CmdTarget{});
}

// Lets no exception out, so a mistyped command cannot end the caller. A failure can be told from a
// result only by the "ERROR" at its start.
std::string ConsoleCommands::ExecuteCommand(const std::string& cmd, const CmdTarget& instance) {
    try {
        return Execute(cmd, instance);
    } catch (const std::exception& e) {
        return std::string("ERROR: ") + e.what();
    } catch (...) {
        return "ERROR: the command failed";
    }
}
