#pragma once
// Opens optional system libraries by soname on first use and resolves their functions.

#include <QString>

namespace Zelk::Core {

// Opens a library of the system by its soname (dlopen with RTLD_NOW | RTLD_LOCAL), for the
// libraries the program opens on first use instead of linking them. Null when it does not
// load, with "cannot load <name>: <the loader's reason>" in error.
void* openSystemLibrary(const char* name, QString& error);

// The function `function` of a library opened by openSystemLibrary under `name`; null when it
// has none, with "<name> has no function <function>" in error unless a reason is there already,
// so that a table resolved one function after another reports its first gap.
[[nodiscard]] void* systemLibraryFunction(void* handle, const char* name, const char* function, QString& error);

// Resolves the functions of one opened library into typed function pointers, the first gap
// named in error (systemLibraryFunction).
class SystemLibraryResolver
{
public:
    SystemLibraryResolver(void* handle, const char* name, QString& error) : handle(handle), name(name), error(error) {}

    template <typename Function>
    void operator()(Function*& function, const char* symbol) const
    {
        function = reinterpret_cast<Function*>(systemLibraryFunction(handle, name, symbol, error));
    }
    // Whether every function so far resolved, so that a library can be set up once it is complete.
    bool complete() const { return error.isEmpty(); }

private:
    void* handle;
    const char* name;
    QString& error;
};

// Closes a library opened by openSystemLibrary.
void closeSystemLibrary(void* handle);

// A library's table of functions (Api: a struct of function pointers) and why it cannot be used.
template <typename Api>
struct SystemLibraryTable
{
    Api api;
    QString error; // empty when every function resolved

    // The table, or null with the reason.
    const Api* usable(QString& reason) const
    {
        if (error.isEmpty())
            return &api;
        reason = error;
        return nullptr;
    }
};

// Opens the library `name` and fills its table through resolve(resolver, api), which resolves
// one function after another with the SystemLibraryResolver; a library with a gap is closed
// again.
template <typename Api, typename Resolve>
SystemLibraryTable<Api> openSystemLibraryTable(const char* name, Resolve resolve)
{
    SystemLibraryTable<Api> table;
    if (void* handle = openSystemLibrary(name, table.error)) {
        resolve(SystemLibraryResolver(handle, name, table.error), table.api);
        if (!table.error.isEmpty())
            closeSystemLibrary(handle);
    }
    return table;
}

// The table of openSystemLibraryTable, kept for the process. Never destroyed: a call may run
// on a pool thread while statics are torn down.
template <typename Api, typename Resolve>
const SystemLibraryTable<Api>* loadSystemLibraryTable(const char* name, Resolve resolve)
{
    return new SystemLibraryTable<Api>(openSystemLibraryTable<Api>(name, resolve));
}

} // namespace Zelk::Core
