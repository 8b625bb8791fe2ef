#include "cooker/structures/GraphStruct.h"

#include "cooker/import/AssemblyDocument.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/PresetStruct.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/urls/PkgUrl.h"

#include <algorithm>
#include <cstring>

namespace Zelk::Cooker::Detail {

GraphStruct::GraphStruct(const QLMData::Desc::ParametersSet* commonParameters)
    : commonParameters(commonParameters)
    , mainParameters(QLMData::Desc::ParametersSet::Main, std::string(), std::string(), std::string(), 0)
{
}

GraphStruct::~GraphStruct() = default;

const QString& GraphStruct::name() const
{
    if (namedUrl != url) {
        namedUrl = url;
        urlName = url;
        QLMDataControl::PkgUrl::removeDependency(urlName);
    }
    return urlName;
}

const QLMData::Desc::DescParameter* GraphStruct::findParameterDesc(const char* identifier) const
{
    return commonParameters ? commonParameters->find(identifier) : nullptr;
}

InstancePath& GraphStruct::getInstancePath(InstancePath& path) const
{
    path.clear();
    if (!instanceParent)
        return path;
    // Walk up to the root iteratively; the outermost instance node comes first.
    for (const GraphStruct* graph = this; graph && graph->instanceParent; graph = graph->instanceParent->graph) {
        const CompNodeStruct* node = graph->instanceParent->node;
        path.push_back(node && node->content ? Data::NodeInstancePath::Box(node->content->get())
                                             : Data::NodeInstancePath::Box());
    }
    std::reverse(path.begin(), path.end());
    return path;
}

std::uint32_t GraphStruct::makeFreeUid(std::uint32_t base) const
{
    std::uint32_t candidate = base + 1000000u;
    while (nodeByUid.count(candidate) || inputs.count(candidate))
        candidate += 100003u;
    return candidate;
}

ParamInputStruct* GraphStruct::findInputByIdentifier(const char* identifier) const
{
    for (const auto& [uid, input] : inputs)
        if (input->identifier && std::strcmp(input->identifier, identifier) == 0)
            return input.get();
    return nullptr;
}

} // namespace Zelk::Cooker::Detail
