#pragma once
// Writing a stored module as an MDL file (IMdl_impexp_api::export_module).

#include "platform/mdl_runtime/src/resources/ImageCodecs.h"

#include "mi/Runtime.h"

#include <string>
#include <vector>

namespace mdlrt {

// `moduleName`: "mdl::a::b" (or "::a::b"). With `bundle`, every resource is written beside
// the file and referenced as "./<file>"; without, through `searchRoots`. 0 written; -1 invalid
// parameters; -2 no such module, or it cannot be printed; -3 a resource cannot be written;
// -4 the file cannot be written. On failure nothing is left at the target (messages in the
// context name the culprit).
mi::Sint32 writeModule(mi::neuraylib::ITransaction* transaction, const std::string& moduleName, const std::string& fileName,
                       bool bundle, const std::vector<std::string>& searchRoots, const ImageCodecs* codecs,
                       mi::neuraylib::IMdl_execution_context* context);

} // namespace mdlrt
