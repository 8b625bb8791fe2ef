#include "cooker/structures/FxMapStruct.h"

#include "package/content/descriptions/DescParameter.h"

namespace Zelk::Cooker::Detail {

const QLMData::Desc::DescParameter* FxMapDatasStruct::findParameterDesc(const char* identifier) const
{
    return parameterSet ? parameterSet->find(identifier) : nullptr;
}

void FxMapStruct::clearMarks()
{
    for (FxMapNodesStruct& fxNode : fxNodes)
        fxNode.mark = 0;
}

} // namespace Zelk::Cooker::Detail
