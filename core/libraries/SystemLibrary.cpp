/*
 * Wraps the dynamic loader's open, look-up and close calls, turning a failure into a null result
 * and a readable text in error.
 */
#include "core/libraries/SystemLibrary.h"

#include <dlfcn.h>

namespace Zelk::Core {

void* openSystemLibrary(const char* name, QString& error)
{
    // RTLD_NOW makes a library with unresolved functions fail here, not at a later call;
    // RTLD_LOCAL keeps its symbols from libraries loaded afterwards.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = QStringLiteral("cannot load %1: %2").arg(QString::fromLocal8Bit(name),
                                                         QString::fromLocal8Bit(reason ? reason : "unknown error"));
    }
    return handle;
}

void* systemLibraryFunction(void* handle, const char* name, const char* function, QString& error)
{
    void* found = dlsym(handle, function);
    if (!found && error.isEmpty())
        error = QStringLiteral("%1 has no function %2").arg(QString::fromLocal8Bit(name), QLatin1String(function));
    return found;
}

void closeSystemLibrary(void* handle)
{
    dlclose(handle);
}

} // namespace Zelk::Core
