// krx-effect: the Nimbrel effect library from the command line (README.md beside this file).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    // Listing loads no engine.
    if (argc == 2 && std::strcmp(argv[1], "list") == 0)
        return listEffects();
    return KrxTools::runToolCommand("krx-effect", argc, argv, usageText,
                                    {{"build", KrxEffect::build}, {"draw", KrxEffect::draw}, {"envlight", KrxEffect::envLight}});
}
