#pragma once
// Dynamic libraries through the system loader (dlopen): libraries opened here are never
// closed by the engine, so code and data they registered stay valid until the process ends.
namespace Zelk::KRX::Platform {

void* openLibrary(const char* path);              // null when the library does not load
// A reference to a library already in the process (by the name or path it was loaded with),
// never loading it; null when it is not loaded.
void* findLoadedLibrary(const char* path);
void* librarySymbol(void* library, const char* name);
bool closeLibraryReference(void* library);        // drops one reference taken by openLibrary

} // namespace Zelk::KRX::Platform
