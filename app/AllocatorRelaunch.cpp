#include "app/AllocatorRelaunch.h"

#include "app/CommandLineOptions.h"

#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace Vornik {

namespace {

// The shared object built against (a full path, so no search can find another).
constexpr const char* packageAllocator = VORNIK_JEMALLOC_FILE;

// An action that starts more than the MDL runtime: not an archive action, nor the version or
// the help of the program.
bool namesServicesAction(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<qsizetype> action = firstPositionalIndex(arguments);
    return action && !arguments[*action].startsWith(QLatin1String("archive-"));
}

// What follows the allocator in LD_PRELOAD when it comes first there (the relaunch's mark);
// null when it does not.
const char* preloadAfterAllocator()
{
    const char* preload = std::getenv("LD_PRELOAD");
    const std::size_t length = std::strlen(packageAllocator);
    if (!preload || std::strncmp(preload, packageAllocator, length) != 0 ||
        (preload[length] != '\0' && preload[length] != ':'))
        return nullptr;
    return preload[length] == ':' ? preload + length + 1 : preload + length;
}

// Processes the program starts get the user's LD_PRELOAD, not the allocator.
void restorePreload(const char* rest)
{
    if (*rest)
        setenv("LD_PRELOAD", std::string(rest).c_str(), 1);
    else
        unsetenv("LD_PRELOAD");
}

} // namespace

void relaunchWithPackageAllocator(int argc, char* argv[])
{
    if (const char* rest = preloadAfterAllocator()) {
        // Relaunched: with jemalloc, or without it when the loader refused the preload.
        restorePreload(rest);
        return;
    }
    // jemalloc's own interface: present when a user preloaded it already. Looked for after the
    // action's name: a symbol that is nowhere walks the tables of every library loaded, and
    // the other actions never need the answer.
    if (!namesServicesAction(argc, argv) || dlsym(RTLD_DEFAULT, "mallctl") || access(packageAllocator, R_OK) != 0)
        return;
    const char* userPreload = std::getenv("LD_PRELOAD");
    const std::string kept = userPreload ? userPreload : "";
    std::string preload = packageAllocator;
    if (!kept.empty())
        preload += ':' + kept;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    execv("/proc/self/exe", argv);
    // Not relaunched: the action runs here, on the C library's allocator.
    restorePreload(kept.c_str());
}

} // namespace Vornik
