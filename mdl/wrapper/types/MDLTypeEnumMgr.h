#pragma once
// Finds MDL enum types by their qualified name in database form.

#include <memory>
#include <string>

namespace Zelk::IRay {

class Context;
class MDLTypeEnum;

// Finds enum types by their qualified name in database form.
class MDLTypeEnumMgr
{
public:
    explicit MDLTypeEnumMgr(Context* context) : context(context) {}
    virtual ~MDLTypeEnumMgr() = default;

    // Empty when the type is missing or is not an enum.
    std::shared_ptr<MDLTypeEnum> getEnumType(const std::string& name) const;

private:
    Context* context;
};

} // namespace Zelk::IRay
