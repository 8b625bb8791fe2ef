/*
 * Compiles the text from memory with a fresh ModuleLoader and hands back the error messages;
 * warnings do not make it fail.
 */
#include "platform/mdl_sdk/lang/MdleCheck.h"

#include "platform/mdl_sdk/lang/ModuleLoader.h"

namespace mdlrt::lang {

bool mdleMainCompiles(const std::string& text, std::vector<std::string>& errors)
{
    ModuleLoader loader; // no search paths: nothing but the standard modules
    Diagnostics diags;
    const Module* module = loader.loadFromSource("::main", ModuleSource{text, "main.mdl"}, diags);
    for (const Diagnostic& d : diags.all())
        if (d.severity == Severity::Error)
            errors.push_back(d.text());
    // Entries already in errors also give false, so it must come in empty.
    return module && errors.empty();
}

} // namespace mdlrt::lang
