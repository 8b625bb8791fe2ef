#include "core/memory/FreedPagesScope.h"

#include <dlfcn.h>

#include <cstddef>
#include <string>

namespace Zelk::Core {

namespace {

using Mallctl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);

// jemalloc's control entry when it is the allocator: the QLM actions run with it preloaded
// (app/AllocatorRelaunch.h), so the program links it not.
Mallctl findMallctl()
{
    static const Mallctl found = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
    return found;
}

// The place of an arena whose setting could not be read (one never used): nothing to put back.
constexpr long unread = -2;

std::string decayName(unsigned arena)
{
    return "arena." + std::to_string(arena) + ".dirty_decay_ms";
}

} // namespace

FreedPagesScope::FreedPagesScope()
{
    const Mallctl mallctl = findMallctl();
    unsigned arenas = 0;
    std::size_t size = sizeof(arenas);
    if (!mallctl || mallctl("arenas.narenas", &arenas, &size, nullptr, 0) != 0)
        return;
    for (unsigned arena = 0; arena < arenas; ++arena) {
        const std::string name = decayName(arena);
        long decay = 0;
        std::size_t decaySize = sizeof(decay);
        long none = 0;
        if (mallctl(name.c_str(), &decay, &decaySize, &none, sizeof(none)) != 0)
            decay = unread;
        earlier.push_back(decay);
    }
}

FreedPagesScope::~FreedPagesScope()
{
    const Mallctl mallctl = findMallctl();
    for (unsigned arena = 0; mallctl && arena < earlier.size(); ++arena)
        if (long decay = earlier[arena]; decay != unread)
            mallctl(decayName(arena).c_str(), nullptr, nullptr, &decay, sizeof(decay));
}

void giveBackFreedPages()
{
    // 4096: every arena (jemalloc's MALLCTL_ARENAS_ALL).
    if (const Mallctl mallctl = findMallctl())
        mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
}

} // namespace Zelk::Core
