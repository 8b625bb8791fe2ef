#include "core/libraries/OnDemandLibrary.h"

#include "core/libraries/SystemLibrary.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" void* zelkOnDemandFunction(unsigned index, const char* soname, const char* names, void** functions,
                                      void** handle)
{
    // Entry points called for the first time on several threads wait for one opening.
    static std::mutex opening;
    const std::lock_guard lock(opening);
    if (void* function = __atomic_load_n(&functions[index], __ATOMIC_ACQUIRE))
        return function;
    const char* name = names;
    for (unsigned at = 0; at < index; ++at)
        name += std::strlen(name) + 1;
    QString error;
    if (!*handle)
        *handle = Zelk::Core::openSystemLibrary(soname, error);
    if (*handle) {
        if (void* function = Zelk::Core::systemLibraryFunction(*handle, soname, name, error)) {
            // The entry point reads the slot without the lock.
            __atomic_store_n(&functions[index], function, __ATOMIC_RELEASE);
            return function;
        }
    }
    std::fflush(nullptr);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.toLocal8Bit().constData());
    std::_Exit(127);
}
