#include "mdl/wrapper/modules/ModuleCreationFailure.h"

#include "mdl/wrapper/context/Context.h"

#include <iterator>

namespace Zelk::IRay {

void logModuleCreationFailure(Context* context, int code, const std::string& module)
{
    if (code >= 0 || !context)
        return;
    // What the runtime's codes mean for the module being made; the runtime's own lines before
    // this one name the material or parameter.
    static const char* const reasons[] = {
        nullptr,
        "its name is not a valid module name",
        "it does not compile",
        "one of its names is already used by another element",
        "a module it imports cannot be initialised",
        "a material's prototype, defaults or annotations are refused",
        "a default names a parameter that does not exist",
        "a default does not have its parameter's type",
        "the runtime gives no reason",
        "an annotation argument is wrong (an unknown argument, not a constant, or of the wrong type)",
        "an annotation does not exist or has a parameter type the runtime does not support",
    };
    const char* reason = -code < int(std::size(reasons)) ? reasons[-code] : reasons[8];
    context->log("Cannot create " + module + ": " + reason + ".", 1);
}

} // namespace Zelk::IRay
