// krx-frame: culling, render frames and post effects of the render engine from the command line
// (README.md beside this file).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/ToolHelp.h"
#include "tools/krx-common/ToolSession.h"
#include "tools/krx-frame/KrxFrame.h"

namespace {

constexpr const char* usageText =
    "usage: krx-frame cull [--flat] SCENE\n"
    "       krx-frame postfx IN.pfm OUT.pfm [--depth DEPTH.pfm] [--near N] [--far F] [--frames K]\n"
    "                        [--effect KIND[:PATH=VALUE]...]...\n";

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
    KrxTools::ToolCommand run = nullptr;
    if (command == "cull")
        run = KrxFrame::cull;
    else if (command == "postfx")
        run = KrxFrame::postfx;
    else
        return usage();
    return KrxTools::runTool("krx-frame", argv[0], run, std::vector<std::string>(argv + 2, argv + argc));
}
