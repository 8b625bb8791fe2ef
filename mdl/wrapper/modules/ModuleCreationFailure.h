#pragma once
// The warning for a module whose materials or presets the runtime refused to create.

#include <string>

namespace Zelk::IRay {

class Context;

// Logs (as a warning) why the runtime refused to create the materials or presets of a module,
// from the code its creation returned: "Cannot create <module>: <reason>.", the module as
// the user knows it ("the module 'mdl::wood_preset'"). Codes 0 and above log nothing.
void logModuleCreationFailure(Context* context, int code, const std::string& module);

} // namespace Zelk::IRay
