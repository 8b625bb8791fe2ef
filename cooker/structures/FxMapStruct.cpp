#include "cooker/structures/FxMapStruct.h"

#include "qlm/content/DescParameter.h"

namespace Zelk::Cooker::Detail {

const QLMData::Desc::Parameter* FxMapDatasStruct::findParameterDesc(const char* identifier) const
{
    return parameterSet ? parameterSet->find(identifier) : nullptr;
}

} // namespace Zelk::Cooker::Detail
