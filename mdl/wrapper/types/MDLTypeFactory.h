#pragma once
// Turns runtime types into our type wrappers.

#include "mdl/wrapper/types/MDLType.h"

#include <memory>

namespace mi::neuraylib {
class IType;
}

namespace Zelk::IRay {

// Turns runtime types into our type wrappers. Aliases become the aliased type with the
// alias's modifiers; only the uniform and varying bits are kept.
class MDLTypeFactory
{
public:
    explicit MDLTypeFactory(Context* context = nullptr) : context(context) {}

    // Empty for null and for kinds without a wrapper.
    std::shared_ptr<Type> fromSDKType(const mi::neuraylib::IType* type) const;

private:
    Context* context;
};

} // namespace Zelk::IRay
