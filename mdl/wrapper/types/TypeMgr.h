#pragma once
// Finds MDL types by their qualified name: built-ins, module types and array types.

#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"

#include <memory>
#include <mutex>
#include <string>

namespace Zelk::IRay {

// Finds types by their qualified name in database form: the built-in types of "mdl" (the
// built-ins module's registry, the colour and the material structs), the types of a module,
// and array types spelled "element[size]".
class TypeMgr
{
public:
    explicit TypeMgr(Context* context) : context(context) {}
    virtual ~TypeMgr() = default;

    // Empty when no type has that name. Names come from stored packages, so arrays nest at
    // most maxArrayDepth deep.
    static constexpr int maxArrayDepth = 64;
    std::shared_ptr<MDLTypeBase> getType(const std::string& name) const;
    // Lists the type in the module of its name unless the module lists one of that name
    // already; the given type either way, empty when the module is unknown.
    std::shared_ptr<MDLTypeBase> registerType(const std::shared_ptr<MDLTypeBase>& type) const;
    // The struct "mdl::material" without modifier: what materials return. One type for all
    // callers, made at the first request that finds it.
    std::shared_ptr<MDLTypeBase> getMaterialType() const;
    // The runtime types converted so far, for every conversion of the context: a module of n
    // structs each holding the one before converts n types, not n squared. Emptied when the
    // context stops, before the runtime does.
    ConvertedTypes& convertedTypes() const { return sdkTypes; }

private:
    std::shared_ptr<MDLTypeBase> getBuiltinType(const std::string& name) const;
    std::shared_ptr<MDLTypeBase> getModuleType(const std::string& moduleName, const std::string& name) const;
    std::shared_ptr<MDLTypeBase> lookup(const std::string& name, int depth) const;
    std::shared_ptr<MDLTypeBase> getArrayType(const std::string& name, int depth) const;

    Context* context;
    // Every material definition and instance returns it; built anew, it cost a module of
    // 10000 materials 45 MB of equal struct types.
    mutable std::mutex materialTypeMutex;
    mutable std::shared_ptr<MDLTypeBase> materialType;
    mutable ConvertedTypes sdkTypes;
};

} // namespace Zelk::IRay
