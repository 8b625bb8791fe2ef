#pragma once
// Opens the system's decoder libraries on the first file of their format.

#include <string>

// The system decoder libraries our readers call (libjpeg, libwebp) are opened on the first
// file of their format, not linked: the program and the MDL runtime's image plug-in load
// them only when such a file is read. Plain C++, as the rest of this library.
namespace Zelk::Image::Checks {

// The library of `soname`, opened once for the process and kept; null with the reason.
void* openDecoderLibrary(const char* soname, std::string& error);

// The function `name` of the library; null with the reason, keeping a reason already given.
void* decoderSymbol(void* handle, const char* soname, const char* name, std::string& error);

// decoderSymbol into a typed pointer; false when it is missing.
template <typename Function>
bool resolveDecoderFunction(void* handle, const char* soname, const char* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(decoderSymbol(handle, soname, name, error));
    return function != nullptr;
}

} // namespace Zelk::Image::Checks
