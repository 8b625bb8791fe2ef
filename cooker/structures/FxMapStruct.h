#pragma once
// The FX-map of a compositing node: its nodes and their data records.

#include "cooker/structures/ConnectionsBaseStruct.h"
#include "cooker/structures/ParametersBaseStruct.h"

#include <cstdint>
#include <vector>

namespace Zelk::QLMData::Desc {
class ParametersSet;
}

namespace Zelk::Cooker::Detail {

// One data record of an FX-map: the parameters of one FX-map node type.
struct FxMapDatasStruct : ParametersBaseStruct
{
    FxMapDatasStruct() = default;
    FxMapDatasStruct(const FxMapDatasStruct&) = default;
    FxMapDatasStruct(FxMapDatasStruct&&) noexcept = default;

    // Looks the identifier up in parameterSet.
    const QLMData::Desc::DescParameter* findParameterDesc(const char* identifier) const override;

    CompNodeStruct* node = nullptr; // the compositing node owning the FX-map
    int uid = -1;
    const QLMData::Desc::ParametersSet* parameterSet = nullptr;
    std::uint32_t useCount = 0;
};

// One node of an FX-map, held by value in its FX-map. Movable only.
struct FxMapNodesStruct : IntermStruct, ConnectionsBaseStruct<FxMapNodesStruct, 4>
{
    FxMapNodesStruct() = default;
    FxMapNodesStruct(FxMapNodesStruct&&) noexcept = default;

    CompNodeStruct* node = nullptr;
    int uid = -1;
    const QLMData::Desc::ParametersSet* parameterSet = nullptr;
    std::uint32_t spare = 0;
    FxMapDatasStruct* data = nullptr;
    std::uint64_t mark = 0;
};

// The FX-map of a compositing node.
struct FxMapStruct : IntermStruct
{
    FxMapStruct(CompNodeStruct* node, const char* graphName)
        : node(node)
        , graphName(graphName)
    {
    }

    // Sets the mark of every FX-map node to 0.
    void clearMarks();

    CompNodeStruct* node;
    const char* graphName;
    std::vector<FxMapDatasStruct> datas;
    std::vector<FxMapNodesStruct> fxNodes;
    FxMapNodesStruct* root = nullptr;
};

} // namespace Zelk::Cooker::Detail
