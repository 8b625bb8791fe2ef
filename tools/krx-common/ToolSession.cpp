// The engine session of one tool run and its message sink.
#include "tools/krx-common/ToolSession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "krx/services/Logger.h"
#include "krx/StaticModules.h"
#include "tools/ToolHelp.h"

namespace KrxTools {

const char* toolName = "krx";
bool errorLogged = false;

namespace {

// Owns copies of the strings, since the logger's pointers need not outlive the sink call.
struct HeldMessage {
    uint32_t level;
    std::string category, text;
};
bool holding = false;
std::vector<HeldMessage> held;

void printMessage(void*, uint32_t level, const char* category, const char* text)
{
    engineMessage(level, category, text);
}

// A folder already chosen in the environment is kept. The link in /proc gives the real binary even
// when the tool was started through PATH and argv0 has no folder part; argv0 is the fallback. A
// tool at /opt/krx/krx-effect gets /opt/krx/mesa-shader-cache.
void placeShaderCache(const char* argv0)
{
    if (std::getenv("MESA_SHADER_CACHE_DIR"))
        return;
    std::error_code error;
    const std::filesystem::path tool = std::filesystem::canonical("/proc/self/exe", error);
    const std::filesystem::path folder = (error ? std::filesystem::path(argv0) : tool).parent_path() / "mesa-shader-cache";
    setenv("MESA_SHADER_CACHE_DIR", folder.c_str(), 0);
}

} // namespace

void engineMessage(uint32_t level, const char* category, const char* text)
{
    // A held message does not set `errorLogged` yet; that happens only if it is replayed.
    if (holding) {
        held.push_back({level, category, text});
        return;
    }
    std::fprintf(stderr, "%s: %s\n", category, text);
    if (level <= 1)
        errorLogged = true;
}

void holdMessages()
{
    holding = true;
}

void releaseMessages(bool print)
{
    // Must be cleared before the loop: otherwise engineMessage would append to `held` while it is
    // being iterated, and nothing would be printed. Errors dropped with `print` false never count
    // towards the exit code.
    holding = false;
    for (const HeldMessage& message : held) {
        if (print)
            engineMessage(message.level, message.category.c_str(), message.text.c_str());
    }
    held.clear();
}

int runTool(const char* name, const char* argv0, ToolCommand command, const std::vector<std::string>& arguments)
{
    toolName = name;
    // Set before the modules load, so that the variable is in place before a driver can look for
    // it.
    placeShaderCache(argv0);
    const IKRXComponentManager* manager = Zelk::VumoUtils::loadStaticModules();
    IKRXLogger* logger = nullptr;
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &logger);
    // The sink lives in this stack frame, so it has to be removed before the function returns, and
    // before the modules that own the logger are unloaded.
    KRXLogSink sink{printMessage, nullptr};
    logger->addSink(&sink);
    const int result = command(manager, arguments);
    logger->removeSink(&sink);
    Zelk::VumoUtils::unloadStaticModules(manager);
    // A usage error keeps its code even if the engine also logged an error. Any other non-zero
    // result becomes 1, and a result of 0 becomes 1 when `errorLogged` is set.
    if (result == 2)
        return 2;
    return result != 0 || errorLogged ? 1 : 0;
}

int runToolCommand(const char* name, int argc, char** argv, const char* usage,
                   std::initializer_list<ToolCommandWord> commands)
{
    if (VornikTools::answerHelp(argc, argv, usage))
        return 0;
    // Without a command word argv[1] is not compared at all, and the call falls through to the
    // usage text.
    if (argc >= 2) {
        for (const ToolCommandWord& entry : commands) {
            if (std::strcmp(argv[1], entry.word) == 0)
                return runTool(name, argv[0], entry.command, std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    std::fputs(usage, stderr);
    return 2;
}

} // namespace KrxTools
