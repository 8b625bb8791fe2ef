/*
 * Wraps dlopen and dlsym so that a failure comes back as null with a readable reason.
 */
#include "image/decoders/DecoderLibrary.h"

#include <dlfcn.h>

namespace Zelk::Image::Checks {

void* openDecoderLibrary(const char* soname, std::string& error)
{
    // RTLD_NOW makes unresolved functions fail here, where the error can be reported, not at a
    // later call.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        error = std::string("the decoder library ") + soname + " cannot be loaded";
    return handle;
}

void* decoderSymbol(void* handle, const char* soname, const char* name, std::string& error)
{
    void* symbol = dlsym(handle, name);
    if (!symbol && error.empty())
        error = std::string("the decoder library ") + soname + " lacks " + name;
    return symbol;
}

} // namespace Zelk::Image::Checks
