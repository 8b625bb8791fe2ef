#pragma once

#include "cooker/structures/ConnectionsBaseStruct.h"
#include "cooker/structures/ParamStruct.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {
struct Function;
}

namespace Zelk::Cooker::Detail {

// One node of a function graph, held by value in its graph. Movable only: the move takes
// the connections and the data record.
struct FuncNodeStruct : IntermStruct, ConnectionsBaseStruct<FuncNodeStruct, 2>
{
    FuncNodeStruct() = default;
    FuncNodeStruct(FuncNodeStruct&& other) noexcept = default;

    FuncGraphStruct* graph = nullptr;
    std::uint32_t uid = 0;
    std::uint32_t index = 0; // position in the content's node list
    const QLMData::Desc::Function* function = nullptr;
    std::uint32_t type = 0;
    ParamStructPtr data; // the node's constant data
};

// A function graph: the dynamic value of a parameter, or the body of a package function.
struct FuncGraphStruct : IntermStruct
{
    explicit FuncGraphStruct(IntermStruct* owner)
        : owner(owner)
    {
    }

    IntermStruct* owner; // a ParamStruct, a FunctionStruct or another node structure
    std::vector<FuncNodeStruct> nodes;
    FuncNodeStruct* outputNode = nullptr; // into nodes
};

// A package function; one per function URL and cook.
struct FunctionStruct : IntermStruct
{
    QString url;
    std::uint32_t type = 0;
    std::shared_ptr<FuncGraphStruct> graph;
    std::vector<std::string> inputIdentifiers;
};

} // namespace Zelk::Cooker::Detail
