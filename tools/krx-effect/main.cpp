// krx-effect: the Nimbrel effect library from the command line (README.md beside this file).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "krx/nimbrel/NimbrelBuiltinEffects.h"
#include "tools/krx-common/ToolSession.h"
#include "tools/krx-effect/KrxEffect.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: krx-effect list\n"
                         "       krx-effect build|draw|envlight ...\n");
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
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "list")
        return argc == 2 ? listEffects() : usage();
    if (command == "envlight")
        return KrxTools::runTool("krx-effect", argv[0], KrxEffect::envLight,
                                 std::vector<std::string>(argv + 2, argv + argc));
    if (command == "build" || command == "draw") {
        // These get their effects through the engine's effect database, which is not built yet.
        std::fprintf(stderr, "krx-effect: %s needs the effect database (IKRXEffectDB), which is not available\n",
                     command.c_str());
        return 1;
    }
    return usage();
}
