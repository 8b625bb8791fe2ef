#include "mdl/wrapper/types/TypeMgr.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/FunctionOverloads.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

namespace Zelk::IRay {

std::shared_ptr<MDLTypeBase> TypeMgr::getType(const std::string& name) const
{
    return lookup(name, 0);
}

std::shared_ptr<MDLTypeBase> TypeMgr::registerType(const std::shared_ptr<MDLTypeBase>& type) const
{
    if (!type)
        return nullptr;
    const std::shared_ptr<MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    const MDLModule::SPtr module = modules ? modules->getModule(getModuleDBName(type->getName())) : nullptr;
    if (!module)
        return nullptr;
    // addType keeps a type already listed under the name.
    module->addType(type);
    return type;
}

std::shared_ptr<MDLTypeBase> TypeMgr::lookup(const std::string& name, int depth) const
{
    if (name.empty())
        return nullptr;
    if (std::shared_ptr<MDLTypeBase> remembered = findRememberedType(name))
        return remembered;
    const std::string moduleName = getModuleDBName(name);
    std::shared_ptr<MDLTypeBase> type = moduleName == "mdl" ? getBuiltinType(name) : getModuleType(moduleName, name);
    if (!type && name.back() == ']' && depth < maxArrayDepth)
        type = getArrayType(name, depth);
    return type;
}

std::shared_ptr<MDLTypeBase> TypeMgr::getBuiltinType(const std::string& name) const
{
    const std::shared_ptr<MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    const MDLModule::SPtr builtins = modules ? modules->getBuiltinsModule() : nullptr;
    if (std::shared_ptr<MDLTypeBase> type = builtins ? builtins->getType(name) : nullptr) {
        rememberType(name, type);
        return type;
    }
    const std::string simpleName = getSimpleName(name);
    // Not in the built-ins registry, but built in all the same.
    if (simpleName == "color")
        return MDLTypeColor::create();
    // The material structs, which the runtime declares itself.
    using Struct = mi::neuraylib::IType_struct;
    static const std::map<std::string, Struct::Predefined_id> materialStructs = {
        {"material_emission", Struct::SID_MATERIAL_EMISSION}, {"material_surface", Struct::SID_MATERIAL_SURFACE},
        {"material_volume", Struct::SID_MATERIAL_VOLUME},     {"material_geometry", Struct::SID_MATERIAL_GEOMETRY},
        {"material", Struct::SID_MATERIAL},
    };
    const auto material = materialStructs.find(simpleName);
    // The emission's intensity mode, the one enum of the built-ins the runtime declares itself.
    const bool intensityMode = simpleName == "intensity_mode";
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if ((material == materialStructs.end() && !intensityMode) || !sdkContext)
        return nullptr;
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdkContext);
    if (!transaction)
        return nullptr;
    const auto types = sdkContext->createTypeFactory(transaction.get());
    if (!types)
        return nullptr;
    if (intensityMode) {
        using Enum = mi::neuraylib::IType_enum;
        const mi::base::Handle<const Enum> predefined(types->get_predefined_enum(Enum::EID_INTENSITY_MODE));
        return MDLTypeFactory(context).fromSDKType(predefined.get());
    }
    const mi::base::Handle<const Struct> predefined(types->get_predefined_struct(material->second));
    return MDLTypeFactory(context).fromSDKType(predefined.get());
}

std::shared_ptr<MDLTypeBase> TypeMgr::getModuleType(const std::string& moduleName, const std::string& name) const
{
    const std::shared_ptr<MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    const MDLModule::SPtr module = modules ? modules->getModule(moduleName) : nullptr;
    std::shared_ptr<MDLTypeBase> type = module ? module->getType(name) : nullptr;
    rememberType(name, type);
    return type;
}

std::shared_ptr<MDLTypeBase> TypeMgr::getArrayType(const std::string& name, int depth) const
{
    const std::size_t open = name.rfind('[');
    if (open == std::string::npos)
        return nullptr;
    const std::shared_ptr<MDLTypeBase> element = lookup(toDBName(name.substr(0, open)), depth + 1);
    if (!element)
        return nullptr;
    const std::size_t close = name.find(']', open);
    const std::string sizeText = name.substr(open + 1, close - open - 1);
    const char* begin = sizeText.c_str();
    char* end = nullptr;
    errno = 0;
    const long size = std::strtol(begin, &end, 10);
    // A size symbol such as "N" gives a deferred size; a size out of range is no type.
    if (end == begin)
        return MDLTypeArray::createDeferredSize(element);
    if (errno == ERANGE || size < INT_MIN || size > INT_MAX)
        return nullptr;
    return MDLTypeArray::create(element, std::int32_t(size));
}

std::shared_ptr<MDLTypeBase> TypeMgr::getMaterialType() const
{
    {
        const std::lock_guard lock(materialTypeMutex);
        if (materialType)
            return materialType;
    }
    // Looked up unlocked: the lookup may load modules, whose materials ask for this type.
    const std::shared_ptr<MDLTypeBase> material = getType("mdl::material");
    std::shared_ptr<MDLTypeBase> made = material ? material->cloneWithModifier(context, MDLTypeBase::NoModifier) : nullptr;
    const std::lock_guard lock(materialTypeMutex);
    if (!materialType)
        materialType = std::move(made);
    return materialType;
}

} // namespace Zelk::IRay
