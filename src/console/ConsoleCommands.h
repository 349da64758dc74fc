#pragma once
// The developer console's command registry: commands are methods that a type publishes with their
// name, typed parameters and descriptions; a command line is split into tokens, the name is looked up
// without regard to case, and the overloads registered under it are tried in order until one whose
// parameters the tokens convert to.
//
//   class GMCommand {
//   public:
//       std::string Quality(int value);
//       static void DeclareCommands(ConsoleCommandType<GMCommand>& t) {
//           t.Method("Quality", &GMCommand::Quality, {"value"}, "Sets the graphics quality level");
//       }
//   };
//   CADENCE_CONSOLE_COMMANDS(GMCommand);          // in GMCommand.cpp
//   ConsoleCommands::AddCommandProvider(&gm);    // "quality 2" now runs gm.Quality(2)
//
// Nothing that is not registered this way can be called from the console.
#include "platform/Math.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

// Raised for command names that are not registered, for parameters that match no overload and for
// command lines the console refuses (nested too deeply).
class ConsoleCommandException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bracketed sub-command ("[help]" or "{help}") inside a command line; it runs first and its result
// text takes its place.
struct ConsoleCommandWrapper {
    std::string command;
};

// One token of a command line: plain (or quoted) text, a bracketed sub-command or a parenthesised list.
struct CmdToken {
    enum class Kind { Text, Command, List };
    Kind kind = Kind::Text;
    std::string text;             // Text: the token; Command: the sub-command (wrapper.command)
    std::vector<CmdToken> items;  // List: its tokens

    static CmdToken Text(std::string t) { return CmdToken{Kind::Text, std::move(t), {}}; }
    static CmdToken Command(ConsoleCommandWrapper w) { return CmdToken{Kind::Command, std::move(w.command), {}}; }
    static CmdToken List(std::vector<CmdToken> items) { return CmdToken{Kind::List, {}, std::move(items)}; }
    ConsoleCommandWrapper wrapper() const { return ConsoleCommandWrapper{text}; }
    // As the token reads in messages: text as is, "[sub command]", "(a b)".
    std::string ToString() const;
    bool operator==(const CmdToken&) const = default;
};

// The longer explanation of a command, shown by "help NAME".
struct CmdDetailAttribute {
    std::string Detail;
};

struct CmdParameterInfo {
    std::string typeName;  // "Int32", "String", "Boolean", "Single", "Vector2", ...
    std::string name;
    std::type_index type = typeid(void);
};

// A method as a type publishes it to the console.
struct CmdMethodDef {
    std::string name;
    std::string className;
    bool isStatic = false;
    std::vector<CmdParameterInfo> parameters;
    std::string description;  // brief
    CmdDetailAttribute detail;
    std::type_index ownerType = typeid(void);
    std::string declaration;  // "Quality (Int32 value)", "CheckQuality()"
    // Runs it on `self` (ignored for static methods) with already converted arguments.
    std::function<std::string(void* self, std::vector<std::any>& args)> invoke;
};

// What a type publishes: its name and methods (instance and static), in declaration order.
struct CmdTypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::vector<std::shared_ptr<const CmdMethodDef>> methods;
};

// The object a command runs on: an instance of a registered type, or none.
struct CmdTarget {
    void* object = nullptr;
    std::type_index type = typeid(void);
    template <class T>
    static CmdTarget Of(T* p) { return CmdTarget{p, typeid(T)}; }
};

// One overload registered under a command name: the object to call it on (none for static methods)
// and the method.
struct CmdMethodInfo {
    void* instance = nullptr;
    std::shared_ptr<const CmdMethodDef> method;

    const std::string& name() const { return method->name; }
    const std::string& declaration() const { return method->declaration; }
    const std::string& briefDescription() const { return method->description; }
    const std::string& detailDescription() const { return method->detail.Detail; }
};

// ---- type names and result texts -----------------------------------------------------------------

template <class T>
std::string ConsoleTypeName() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::string>) return "String";
    else if constexpr (std::is_same_v<U, bool>) return "Boolean";
    else if constexpr (std::is_same_v<U, std::int8_t>) return "SByte";
    else if constexpr (std::is_same_v<U, std::uint8_t>) return "Byte";
    else if constexpr (std::is_same_v<U, std::int16_t>) return "Int16";
    else if constexpr (std::is_same_v<U, std::uint16_t>) return "UInt16";
    else if constexpr (std::is_same_v<U, std::int32_t>) return "Int32";
    else if constexpr (std::is_same_v<U, std::uint32_t>) return "UInt32";
    else if constexpr (std::is_same_v<U, std::int64_t> || std::is_same_v<U, long long>) return "Int64";
    else if constexpr (std::is_same_v<U, std::uint64_t> || std::is_same_v<U, unsigned long long>) return "UInt64";
    else if constexpr (std::is_same_v<U, float>) return "Single";
    else if constexpr (std::is_same_v<U, double>) return "Double";
    else if constexpr (std::is_same_v<U, engine::Vector2>) return "Vector2";
    else return "Object";
}

template <class R>
std::string ConsoleResultText(const R& r) {
    if constexpr (std::is_same_v<R, std::string>) return r;
    else if constexpr (std::is_convertible_v<R, std::string>) return std::string(r);
    else if constexpr (std::is_same_v<R, bool>) return r ? "True" : "False";
    else if constexpr (std::is_integral_v<R>) return std::to_string(r);
    else if constexpr (std::is_floating_point_v<R>) return engine::NumberText(r);
    else if constexpr (std::is_same_v<R, engine::Vector2>)
        return "(" + engine::NumberText(r.x) + ", " + engine::NumberText(r.y) + ")";
    else return {};
}

// ---- conversions ---------------------------------------------------------------------------------

// Converts the token at `index` (and following ones when the type takes several) to a value; on success
// stores it in `out`, moves `index` past what it consumed and answers true. On failure answers false and
// leaves `index` alone.
using ConsoleConversionRoutine = std::function<bool(const std::vector<CmdToken>& tokens, size_t& index, std::any& out)>;

class ConsoleTypeConversion {
public:
    // The console's own routines: text, truth values, 2D vectors.
    static std::map<std::type_index, ConsoleConversionRoutine>& methods();
    // The plain conversions from text every other type may have (the numbers).
    static std::map<std::type_index, ConsoleConversionRoutine>& standardConversions();

    static bool CanConvert(std::type_index type);
    static bool Convert(std::type_index type, const std::vector<CmdToken>& tokens, size_t& index, std::any& out);

    // Building blocks, exposed for tests.
    static std::optional<bool> ParseBool(const std::string& text);
    template <class T>
    static std::optional<T> ParseNumber(const std::string& text);
};

// ---- registration --------------------------------------------------------------------------------

template <class T>
class ConsoleCommandType {
public:
    explicit ConsoleCommandType(CmdTypeInfo& info) : info_(info) {}

    template <class R, class... A>
    ConsoleCommandType& Method(const char* name, R (T::*fn)(A...), std::vector<std::string> parameterNames,
                               std::string brief, std::string detail = {}) {
        auto def = MakeDef<A...>(name, false, std::move(parameterNames), std::move(brief), std::move(detail));
        def->invoke = [fn](void* self, std::vector<std::any>& args) {
            return Call<R, A...>(
                [&](auto&&... a) -> decltype(auto) { return (static_cast<T*>(self)->*fn)(std::forward<decltype(a)>(a)...); },
                args, std::index_sequence_for<A...>{});
        };
        info_.methods.push_back(std::move(def));
        return *this;
    }
    template <class R, class... A>
    ConsoleCommandType& Method(const char* name, R (T::*fn)(A...) const, std::vector<std::string> parameterNames,
                               std::string brief, std::string detail = {}) {
        auto def = MakeDef<A...>(name, false, std::move(parameterNames), std::move(brief), std::move(detail));
        def->invoke = [fn](void* self, std::vector<std::any>& args) {
            return Call<R, A...>(
                [&](auto&&... a) -> decltype(auto) { return (static_cast<const T*>(self)->*fn)(std::forward<decltype(a)>(a)...); },
                args, std::index_sequence_for<A...>{});
        };
        info_.methods.push_back(std::move(def));
        return *this;
    }
    template <class R, class... A>
    ConsoleCommandType& Static(const char* name, R (*fn)(A...), std::vector<std::string> parameterNames,
                               std::string brief, std::string detail = {}) {
        auto def = MakeDef<A...>(name, true, std::move(parameterNames), std::move(brief), std::move(detail));
        def->invoke = [fn](void*, std::vector<std::any>& args) {
            return Call<R, A...>([&](auto&&... a) -> decltype(auto) { return fn(std::forward<decltype(a)>(a)...); }, args,
                                 std::index_sequence_for<A...>{});
        };
        info_.methods.push_back(std::move(def));
        return *this;
    }

private:
    template <class... A>
    std::shared_ptr<CmdMethodDef> MakeDef(const char* name, bool isStatic, std::vector<std::string> names,
                                          std::string brief, std::string detail) {
        auto def = std::make_shared<CmdMethodDef>();
        def->name = name;
        def->className = info_.name;
        def->isStatic = isStatic;
        def->ownerType = typeid(T);
        def->description = std::move(brief);
        def->detail.Detail = std::move(detail);
        std::vector<CmdParameterInfo> params{CmdParameterInfo{ConsoleTypeName<A>(), {}, typeid(std::remove_cvref_t<A>)}...};
        for (size_t i = 0; i < params.size(); ++i)
            params[i].name = i < names.size() ? names[i] : "arg" + std::to_string(i);
        def->parameters = std::move(params);
        def->declaration = Declaration(*def);
        return def;
    }
    template <class R, class... A, class F, size_t... I>
    static std::string Call(F&& f, std::vector<std::any>& args, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            f(std::any_cast<std::remove_cvref_t<A>&>(args[I])...);
            return {};
        } else {
            return ConsoleResultText(f(std::any_cast<std::remove_cvref_t<A>&>(args[I])...));
        }
    }
    static std::string Declaration(const CmdMethodDef& d);

    CmdTypeInfo& info_;
};

std::string CmdDeclarationText(const CmdMethodDef& d);

template <class T>
std::string ConsoleCommandType<T>::Declaration(const CmdMethodDef& d) {
    return CmdDeclarationText(d);
}

std::string ConsoleDemangledTypeName(const std::type_info& t);

// The published commands of T (T::DeclareCommands), made on first use.
template <class T>
const CmdTypeInfo& ConsoleCommandTypeOf() {
    static const CmdTypeInfo info = [] {
        CmdTypeInfo ti;
        ti.name = ConsoleDemangledTypeName(typeid(T));
        ti.type = typeid(T);
        ConsoleCommandType<T> b(ti);
        T::DeclareCommands(b);
        return ti;
    }();
    return info;
}

class ConsoleCommands {
public:
    // Lower-case command name -> the overloads registered under it, in registration order.
    static std::map<std::string, std::vector<CmdMethodInfo>>& consoleMethods();

    // Registers the methods of `type` (instance and static) on `instance`, or only its static methods
    // when no instance is given; nothing happens without a type.
    static void AddCommandProvider(void* instance, const CmdTypeInfo* type);
    template <class T>
    static void AddCommandProvider(T* instance) {
        AddCommandProvider(static_cast<void*>(instance), &ConsoleCommandTypeOf<T>());
    }
    // Forgets every overload registered on that instance (an object that goes away).
    static void RemoveCommandProvider(const void* instance);

    static const std::vector<CmdMethodInfo>* GetCommand(const std::string& cmd);
    // Every overload, in help order.
    static std::vector<CmdMethodInfo> GetAllCommands();
    static std::string GetAllCommandHelps();
    static std::string GetCommandHelp(const std::string& cmd);

    // Logs "Execute:" + cmd, runs it and answers its result text, or "ERROR: " + the reason.
    static std::string ExecuteCommand(const std::string& cmd);
    static std::string ExecuteCommand(const std::string& cmd, const CmdTarget& instance);
    // Runs a command line; raises ConsoleCommandException (or what the command raises) on failure.
    static std::string Execute(const std::string& command, const CmdTarget& instance = {});

    // Static methods named `methodName` (case ignored) of the first registered type named `className`.
    static std::vector<CmdMethodInfo> FindStaticMethods(const std::string& className, const std::string& methodName);

    static std::vector<CmdToken> SplitParams(const std::string& text);

    // Types whose static methods "Type.Method" may reach (in registration order).
    static void RegisterType(const CmdTypeInfo* type);
    static const std::vector<const CmdTypeInfo*>& types();

    // How deep brackets and parentheses may nest in one command line.
    static constexpr int kMaxNesting = 16;

private:
    static std::string ExecuteAt(const std::string& command, const CmdTarget& instance, int depth);
    static std::vector<CmdToken> Split(const std::string& text, int depth);
    static void RunSubCommands(std::vector<CmdToken>& tokens, const CmdTarget& instance, int depth);
    static bool MatchParameters(const CmdMethodDef& m, const std::vector<CmdToken>& tokens, std::vector<std::any>& args);
};

// Registers a type's published commands for "Type.Method" look-up (place in the type's .cpp).
// Defines cadence_register_console_commands_<Type>(); start-up calls it (src/app/Registration.cpp).
#define CADENCE_CONSOLE_COMMANDS(Type) \
    extern "C" void cadence_register_console_commands_##Type() { ::ConsoleCommands::RegisterType(&::ConsoleCommandTypeOf<Type>()); }
