#include "mdl/wrapper/types/MDLTypeEnumMgr.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/TypeMgr.h"

namespace Zelk::IRay {

std::shared_ptr<MDLTypeEnum> MDLTypeEnumMgr::getEnumType(const std::string& name) const
{
    const std::shared_ptr<TypeMgr> types = context ? context->getTypeMgr() : nullptr;
    return types ? std::dynamic_pointer_cast<MDLTypeEnum>(types->getType(name)) : nullptr;
}

} // namespace Zelk::IRay
