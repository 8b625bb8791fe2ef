// krx-effect: the Nimbrel effect library from the command line (README.md beside this file).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/ToolHelp.h"
#include "krx/nimbrel/NimbrelBuiltinEffects.h"
#include "tools/krx-common/ToolSession.h"
#include "tools/krx-effect/KrxEffect.h"

namespace {

constexpr const char* usageText =
    "usage: krx-effect list\n"
    "       krx-effect build [--effect-path DIR]... [--shader-root DIR]... [--options NAME=V[,NAME=V]...]\n"
    "                        [--all-passes] [--spirv DIR] NAME\n"
    "       krx-effect draw NAME [--technique TAG] [--effect-path DIR]... [--options ...] --size WxH\n"
    "                       [--push MEMBER=V[,V]...]... [--texture NAME=FILE.pfm]... OUT.pfm\n"
    "       krx-effect envlight IN.pfm OUTDIR\n";

int usage()
{
    std::fputs(usageText, stderr);
    return 2;
}

// The 35 built-in effect names, one per line, in the table's order.
int listEffects()
{
    for (std::string_view name : KRXNimbrelEffectDescLoaderModule::builtinEffectNames())
        std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (command == "list")
        return argc == 2 ? listEffects() : usage();
    if (command == "build")
        return KrxTools::runTool("krx-effect", argv[0], KrxEffect::build, arguments);
    if (command == "draw")
        return KrxTools::runTool("krx-effect", argv[0], KrxEffect::draw, arguments);
    if (command == "envlight")
        return KrxTools::runTool("krx-effect", argv[0], KrxEffect::envLight, arguments);
    return usage();
}
