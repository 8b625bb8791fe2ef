#include "cooker/structures/NodeParameter.h"

#include "cooker/structures/CompNodeStruct.h"
#include "package/content/descriptions/DescType.h"

namespace Zelk::Cooker::Detail {

ParamStruct& setNodeParameter(CompNodeStruct& node, const char* identifier, const Data::Vec<float, 4>& value)
{
    ParamStructPtr& entry = node.parameters[identifier];
    if (!entry) {
        entry = new ParamStruct;
        entry->owner = &node;
    }
    entry->relativeTo = 0;
    entry->desc = node.findParameterDesc(identifier);
    entry->type = QLMData::Desc::Type::FLOAT4;
    entry->value = value;
    return *entry;
}

} // namespace Zelk::Cooker::Detail
