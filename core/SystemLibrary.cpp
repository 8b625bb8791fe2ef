/*
 * Wraps dlopen so that a failed load leaves a readable reason with the caller.
 */
#include "core/SystemLibrary.h"

#include <dlfcn.h>

namespace Zelk::Core {

void* openSystemLibrary(const char* name, QString& error)
{
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called just once.
        const char* reason = dlerror();
        error = QStringLiteral("cannot load %1: %2").arg(QString::fromLocal8Bit(name),
                                                         QString::fromLocal8Bit(reason ? reason : "unknown error"));
    }
    return handle;
}

} // namespace Zelk::Core
