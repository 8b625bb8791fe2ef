#pragma once

#include <QString>

namespace Zelk::Core {

// Opens a library of the system by its soname (dlopen with RTLD_NOW | RTLD_LOCAL), for the
// libraries the program opens on first use instead of linking them. Null when it does not
// load, with "cannot load <name>: <the loader's reason>" in error.
void* openSystemLibrary(const char* name, QString& error);

// The function `function` of a library opened by openSystemLibrary under `name`; null when it
// has none, with "<name> has no function <function>" in error unless a reason is there already,
// so that a table resolved one function after another reports its first gap.
void* systemLibraryFunction(void* handle, const char* name, const char* function, QString& error);

} // namespace Zelk::Core
