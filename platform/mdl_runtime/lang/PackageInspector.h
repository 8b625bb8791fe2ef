#pragma once
// What an MDL archive's manifest says about its modules, found by compiling them.

#include "platform/mdl_runtime/src/archives/ArchiveApi.h"

#include <string>
#include <vector>

namespace mdlrt::lang {

// Compiles the modules of the package folder `folder` as the package `packageName` ("::p"),
// finding what they import outside the package on `searchPaths`. Adds one field per exported
// entity ("exports.function", "exports.material", "exports.struct", "exports.enum",
// "exports.const", "exports.annotation" with the qualified name "::p::m::name", overloads
// once) and one "dependency" per other archive a module imports from ("q 1.0.0": the archive's
// name without ".mdr" and its version; modules of plain folders and standard modules need none).
// False when a module does not compile; its messages are in `errors`.
bool inspectPackage(const std::string& folder, const std::string& packageName, const std::vector<std::string>& modules,
                    const std::vector<std::string>& searchPaths, ManifestFields& fields,
                    std::vector<std::string>& errors);

} // namespace mdlrt::lang
