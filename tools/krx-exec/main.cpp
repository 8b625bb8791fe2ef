// krx-exec: drives the render engine's shader compiler, shader cache and Vulkan device from the
// command line (README.md beside this file).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "krx/Logger.h"
#include "krx/StaticModules.h"
#include "tools/krx-exec/KrxExec.h"

namespace {

// Every engine message on standard error as "<category>: <text>"; errors fail the run.
void printMessage(void*, uint32_t level, const char* category, const char* text)
{
    KrxExec::engineMessage(level, category, text);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: krx-exec compile [--stage vert|tesc|tese|geom|frag|comp] [--flags N] [--cache FILE] IN OUT.spv\n"
                 "       krx-exec compute SHADER.comp --elements N [--input IN.bin] OUT.bin\n"
                 "       krx-exec raster VERT FRAG --size WxH [--vertices N] [--through immediate|streamed] OUT.pfm\n"
                 "       krx-exec present --size WxH --frames N --color R,G,B\n"
                 "       krx-exec pressure --textures N --room M [--defragment ALGORITHM]\n");
    return 2;
}

// Mesa's shader disk cache goes beside the tool, never into a home folder, unless the caller chose.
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

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    int (*run)(const IKRXComponentManager*, const std::vector<std::string>&) = nullptr;
    if (command == "compile")
        run = KrxExec::compile;
    else if (command == "compute")
        run = KrxExec::compute;
    else if (command == "raster")
        run = KrxExec::raster;
    else if (command == "present")
        run = KrxExec::present;
    else if (command == "pressure")
        run = KrxExec::pressure;
    else
        return usage();
    placeShaderCache(argv[0]);
    const std::vector<std::string> arguments(argv + 2, argv + argc);

    const IKRXComponentManager* manager = Zelk::VumoUtils::loadStaticModules();
    IKRXLogger* logger = nullptr;
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &logger);
    KRXLogSink sink{printMessage, nullptr};
    logger->addSink(&sink);
    const int result = run(manager, arguments);
    logger->removeSink(&sink);
    Zelk::VumoUtils::unloadStaticModules(manager);
    return result != 0 || KrxExec::errorLogged ? (result == 2 ? 2 : 1) : 0;
}
