#include "scene/values/ModuleTypes.h"

#include "scene/usd/USDTypeInfo.h"

namespace Zelk::SceneGraph {

Zelk::Module::Type getModuleType(const SdfValueTypeName& typeName)
{
    if (!typeName)
        return {};
    return getModuleType(typeName.GetType());
}

Zelk::Module::Type getModuleType(const TfToken& typeName)
{
    return getModuleType(TfType::FindByName(typeName.GetString()));
}

Zelk::Module::Type getModuleType(const TfType& type)
{
    const auto* entry = findUSDTypeInfo(type);
    return entry ? entry->second.moduleType : Zelk::Module::Type();
}

} // namespace Zelk::SceneGraph
