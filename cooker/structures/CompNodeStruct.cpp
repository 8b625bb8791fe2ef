#include "cooker/structures/CompNodeStruct.h"

#include "cooker/structures/CurveStruct.h"
#include "cooker/structures/FxMapStruct.h"
#include "cooker/structures/GradientStruct.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescFilter.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

CompNodeStruct::CompNodeStruct(const QLMData::Desc::ParametersSet* commonParameters)
    : commonParameters(commonParameters)
{
}

CompNodeStruct::~CompNodeStruct() = default;

const QLMData::Desc::DescParameter* CompNodeStruct::findParameterDesc(const char* identifier) const
{
    if (filter) {
        if (auto mainSet = filter->getMainParametersSet())
            if (const QLMData::Desc::DescParameter* desc = mainSet->find(identifier))
                return desc;
    }
    return commonParameters ? commonParameters->find(identifier) : nullptr;
}

Connection* CompNodeStruct::findInputConnection(const char* identifier)
{
    for (Connection& connection : inputs)
        if (connection.identifier && std::strcmp(connection.identifier, identifier) == 0)
            return &connection;
    return nullptr;
}

const Connection* CompNodeStruct::findInputConnection(const char* identifier) const
{
    return const_cast<CompNodeStruct*>(this)->findInputConnection(identifier);
}

CompNodeStruct* CompNodeStruct::getInputNode(const char* identifier) const
{
    const Connection* connection = findInputConnection(identifier);
    return connection ? connection->source : nullptr;
}

std::int32_t CompNodeStruct::findOutputRequest(std::uint32_t output) const
{
    for (const OutputRequest& entry : outputRequests)
        if (entry.outputUid == output)
            return entry.requestId;
    return 0;
}

std::uint32_t CompNodeStruct::findOutputOverride(std::uint32_t output) const
{
    for (const OutputOverride& entry : outputOverrides)
        if (entry.output == output)
            return entry.inputUid;
    return 0;
}

InstancePath& CompNodeStruct::getInstancePath(InstancePath& path) const
{
    if (graph)
        return graph->getInstancePath(path);
    path.clear();
    return path;
}

} // namespace Zelk::Cooker::Detail
