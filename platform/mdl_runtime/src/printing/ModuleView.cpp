/*
 * Gathers a stored module's types, functions, materials, constants and annotations into the
 * ModuleView that MdlPrinter prints from.
 */
#include "platform/mdl_runtime/src/printing/MdlPrinter.h"

namespace mdlrt {

using mi::base::Handle;

ModuleView moduleView(nl::ITransaction* transaction, const std::string& moduleDbName)
{
    ModuleView view;
    const Handle<const mi::base::IInterface> element(transaction->access(moduleDbName.c_str()));
    const ModuleData* data = moduleData(element.get());
    // Without module data the view goes back as constructed, and its empty mdlName is the sign
    // callers test.
    if (!data)
        return view;
    view.mdlName = data->mdlName;
    for (const auto& [symbol, type] : data->types)
        view.types.push_back(type);
    // Constructors, field getters and operators come with the types; natives stay unprinted.
    for (const auto& function : data->functions)
        if (function->semantic == nl::IFunction_definition::DS_UNKNOWN)
            view.functions.push_back(function);
    // Materials are taken over whole, with no semantic filter like the one on functions.
    view.materials = data->materials;
    view.annotationDeclarations = data->annotationDeclarations;
    view.constants = data->constants;
    view.annotations = data->annotations;
    return view;
}

} // namespace mdlrt
