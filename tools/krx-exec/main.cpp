// krx-exec: drives the render engine's shader compiler, shader cache and Vulkan device from the
// command line (README.md beside this file).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/ToolHelp.h"
#include "tools/krx-exec/KrxExec.h"

namespace {

constexpr const char* usageText =
    "usage: krx-exec compile [--stage vert|tesc|tese|geom|frag|comp] [--flags N] [--cache FILE] IN OUT.spv\n"
    "       krx-exec compute SHADER.comp --elements N [--input IN.bin] OUT.bin\n"
    "       krx-exec raster VERT FRAG --size WxH [--vertices N] [--through immediate|streamed] OUT.pfm\n"
    "       krx-exec present --size WxH --frames N --color R,G,B\n"
    "       krx-exec pressure --textures N --room M [--defragment ALGORITHM]\n";

int usage()
{
    std::fputs(usageText, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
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
    return KrxTools::runTool("krx-exec", argv[0], run, std::vector<std::string>(argv + 2, argv + argc));
}
