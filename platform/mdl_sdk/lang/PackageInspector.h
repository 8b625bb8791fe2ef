#pragma once
// What an MDL archive's manifest says about its modules, found by compiling them.

#include "platform/mdl_sdk/src/ArchiveApi.h"

#include <string>
#include <vector>

namespace mdlrt::lang {

// Compiles the modules of the package folder `folder` as the package `packageName` ("::p"),
// finding what they import outside the package on `searchPaths`. Adds one field per exported
// entity ("exports.function", "exports.material", "exports.type", "exports.const",
// "exports.annotation" with the qualified name "::p::m::name", overloads once) and one
// "dependency" per outside package a module imports ("::q"; standard modules are none).
// False when a module does not compile; its messages are in `errors`.
bool inspectPackage(const std::string& folder, const std::string& packageName, const std::vector<std::string>& modules,
                    const std::vector<std::string>& searchPaths, ManifestFields& fields,
                    std::vector<std::string>& errors);

} // namespace mdlrt::lang
