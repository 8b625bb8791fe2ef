/*
 * Looks up material definitions through the context's module manager and stores no results of its
 * own. An exact database name is resolved by the one module whose name it contains, while a simple
 * name is compared with the definitions of every loaded module. Without a context or a module
 * manager both searches come back empty.
 */
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"

#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/QualifiedNames.h"

namespace Zelk::IRay {

std::shared_ptr<MaterialDefinition> MaterialDefinitionMgr::getMaterialDefinition(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    const std::shared_ptr<MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    const MDLModule::SPtr module = modules ? modules->getModule(getModuleDBName(name)) : nullptr;
    return module ? module->getMaterialDefinition(name) : nullptr;
}

std::vector<std::shared_ptr<MaterialDefinition>> MaterialDefinitionMgr::findMaterialDefinitions(const std::string& simpleName,
                                                                                                bool includeHidden) const
{
    std::vector<std::shared_ptr<MaterialDefinition>> found;
    const std::shared_ptr<MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    if (simpleName.empty() || !modules)
        return found;
    for (const MDLModule::SPtr& module : modules->getModules()) {
        // A copy: reading annotations may not touch the module's list.
        const MDLModule::MaterialList definitions = module->getMaterialDefinitions();
        for (const auto& definition : definitions) {
            // The signature is dropped before comparing, so one simple name matches all its
            // overloads, whatever their parameters.
            if (!definition || getSimpleNameWithoutSignature(definition->getDBName()) != simpleName)
                continue;
            // Annotations are read only for definitions whose name already matched, and only when
            // hidden ones are to be left out. A definition without annotations counts as visible.
            if (!includeHidden) {
                const DefinitionDetails details = DefinitionDetails::read(context, definition->getDBName());
                if (details.annotations && details.annotations->isHidden())
                    continue;
            }
            found.push_back(definition);
        }
    }
    return found;
}

} // namespace Zelk::IRay
