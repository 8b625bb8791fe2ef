#pragma once

#include <string>

namespace Vornik {

// Builds the authoring core at start-up: the service components, registered in the
// process-wide component registry in a fixed order. Everything else reaches them
// through the registry. Destroying it empties the registry and releases the
// application settings.
class Services
{
public:
    // The path of the MDL SDK library ("sdk-library"); empty for the default one.
    explicit Services(const std::string& sdkLibraryPath = std::string());
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

private:
    static void registerComponents(const std::string& sdkLibraryPath);
};

} // namespace Vornik
