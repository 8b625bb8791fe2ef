#pragma once
// Turns runtime types into our type wrappers.

#include "mdl/wrapper/types/MDLType.h"

#include <mi/MdlModel.h>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace Zelk::IRay {

// Converted types by the runtime type they came from (held, so that no other type takes its
// address meanwhile): a struct taken by every one of its field selectors, or nested in every
// struct after it, is converted once. Our types never change, so one may be shared by all.
class ConvertedTypes
{
public:
    std::shared_ptr<MDLTypeBase> find(const mi::neuraylib::IType* type) const;
    void add(const mi::neuraylib::IType* type, std::shared_ptr<MDLTypeBase> converted);
    void clear();

private:
    mutable std::mutex mutex;
    std::unordered_map<const mi::neuraylib::IType*,
                       std::pair<mi::base::Handle<const mi::neuraylib::IType>, std::shared_ptr<MDLTypeBase>>>
        types;
};

// Turns runtime types into our type wrappers. Aliases become the aliased type with the
// alias's modifiers; only the uniform and varying bits are kept.
class MDLTypeFactory
{
public:
    // With `converted`, types are looked up there first and kept there; without, in the
    // context's (TypeMgr::convertedTypes), or for this conversion alone without a context.
    explicit MDLTypeFactory(Context* context = nullptr, ConvertedTypes* converted = nullptr)
        : context(context), converted(converted)
    {
    }

    // Empty for null and for kinds without a wrapper.
    std::shared_ptr<MDLTypeBase> fromSDKType(const mi::neuraylib::IType* type) const;

private:
    // Converts the types `type` is made of, and theirs, into `converted`.
    void convertParts(const mi::neuraylib::IType* type) const;
    // `type` alone; its parts are taken from `converted`.
    std::shared_ptr<MDLTypeBase> convert(const mi::neuraylib::IType* type) const;

    Context* context;
    ConvertedTypes* converted;
};

} // namespace Zelk::IRay
