#pragma once
// A shared library the plug-in opens on first use, its functions resolved by name.

#include <dlfcn.h>

namespace mdlrt::freeimage {

// The library of that file name, opened for the life of this object; functions come from
// resolve, each false when its symbol is missing.
class OpenedLibrary
{
public:
    explicit OpenedLibrary(const char* file) : m_handle(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
    ~OpenedLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    OpenedLibrary(const OpenedLibrary&) = delete;
    OpenedLibrary& operator=(const OpenedLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }

    template <typename Function>
    bool resolve(Function& function, const char* name) const
    {
        function = m_handle ? reinterpret_cast<Function>(dlsym(m_handle, name)) : nullptr;
        return function != nullptr;
    }

private:
    void* m_handle;
};

} // namespace mdlrt::freeimage
