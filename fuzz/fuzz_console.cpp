// libFuzzer target: any command line, however broken, must split and run (or be refused with an
// "ERROR: " text) without crashing, overflowing the stack or throwing out of the console.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/ConsoleCommands.h"
#include "console/GMCommandMobileConsole.h"
#include "platform/Log.h"

extern "C" void cadence_register_console_commands_GMCommand();  // what start-up registers

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        engine::Debug::SetStderrEnabled(false);
        cadence_register_console_commands_GMCommand();
        GMCommandMobileConsole::EnsureCommandInstance();
        return true;
    }();
    (void)ready;
    if (size > 8192) return 0;  // the console's text area never holds more
    const std::string line(reinterpret_cast<const char*>(data), size);

    try {
        (void)ConsoleCommands::SplitParams(line);
    } catch (const ConsoleCommandException&) {
        // too deeply nested: refused with a message, which is fine
    }

    // Unknown names and unmatched parameters come back as text, never as an exception.
    const std::string result = ConsoleCommands::ExecuteCommand(line, CmdTarget{});
    const std::string asUnknown = ConsoleCommands::ExecuteCommand("nosuchcommand " + line, CmdTarget{});
    if (asUnknown != "ERROR: Unknown command \"nosuchcommand\"" && asUnknown.rfind("ERROR: ", 0) != 0) std::abort();
    (void)result;
    return 0;
}
