#pragma once
// Finds material definitions among the loaded modules.

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class MaterialDefinition;

// Finds material definitions among the loaded modules; the modules cache them.
class MaterialDefinitionMgr
{
public:
    explicit MaterialDefinitionMgr(Context* context) : context(context) {}
    virtual ~MaterialDefinitionMgr() = default;

    // By database name with signature; empty when the module or the definition is unknown.
    std::shared_ptr<MaterialDefinition> getMaterialDefinition(const std::string& name) const;
    // Every overload of that simple name in every loaded module, module by module.
    std::vector<std::shared_ptr<MaterialDefinition>> findMaterialDefinitions(const std::string& simpleName,
                                                                             bool includeHidden) const;

private:
    Context* context;
};

} // namespace Zelk::IRay
