#pragma once
// Copies the "mdl::zelk" module files an MDL text imports into a folder in their package layout.

#include <list>
#include <string>

namespace Zelk::IRay {

class Context;

// Copies the module files of one scope (database form, "mdl::zelk") that an MDL text
// imports, directly or through each other, into `folder` in their package layout
// ("zelk/base/core.mdl"): with `folder` as MDL search root the text then finds every module
// of the scope it needs. Only modules of the database are copied. False with the reason in
// `error` when an imported module of the scope is not loaded or is not a file of its own.
[[nodiscard]] bool writeImportedModules(Context* context, const std::list<std::string>& lines, const std::string& scope,
                          const std::string& folder, std::string& error);

} // namespace Zelk::IRay
