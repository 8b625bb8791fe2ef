#pragma once

#include <QString>

namespace Zelk::Core {

// Opens a library of the system by its soname (dlopen with RTLD_NOW | RTLD_LOCAL), for the
// libraries the program opens on first use instead of linking them. Null when it does not
// load, with "cannot load <name>: <the loader's reason>" in error.
void* openSystemLibrary(const char* name, QString& error);

} // namespace Zelk::Core
