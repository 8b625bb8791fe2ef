// krx-frame: culling, render frames and post effects of the render engine from the command line
// (README.md beside this file).
#include "tools/krx-common/ToolSession.h"
#include "tools/krx-frame/KrxFrame.h"

namespace {

constexpr const char* usageText =
    "usage: krx-frame cull [--flat] SCENE\n"
    "       krx-frame postfx IN.pfm OUT.pfm [--depth DEPTH.pfm] [--near N] [--far F] [--frames K]\n"
    "                        [--effect KIND[:PATH=VALUE]...]...\n";

} // namespace

int main(int argc, char** argv)
{
    return KrxTools::runToolCommand("krx-frame", argc, argv, usageText,
                                    {{"cull", KrxFrame::cull}, {"postfx", KrxFrame::postfx}});
}
