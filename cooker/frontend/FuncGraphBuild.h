#pragma once

// The state of one function graph while FuncGraphLoader builds it; shared by the loading
// steps and the rewrites of loops and loop inputs.

#include "cooker/frontend/FuncGraphLoader.h"

#include <cstdint>
#include <map>
#include <string>

namespace Zelk::QLMData::Desc {
struct Function;
}

namespace Zelk::Cooker::Detail {

struct FuncGraphLoader::Build
{
    explicit Build(FuncGraphStruct& graph)
        : graph(graph)
    {
    }

    // The node registered under uid; null when none.
    FuncNodeStruct* byUid(std::uint32_t uid)
    {
        const auto it = indexByUid.find(uid);
        return it == indexByUid.end() ? nullptr : &graph.nodes[it->second];
    }
    std::uint32_t freshUid() { return ++maxUid; }
    // Appends a generated node (within the reserved capacity) and registers its uid.
    FuncNodeStruct& addNode(std::uint32_t uid, const QLMData::Desc::Function* function, std::uint32_t type)
    {
        FuncNodeStruct node;
        node.uid = uid;
        node.index = static_cast<std::uint32_t>(graph.nodes.size());
        node.function = function;
        node.type = type;
        FuncNodeStruct& added = graph.appendNode(std::move(node));
        indexByUid[uid] = added.index;
        return added;
    }

    FuncGraphStruct& graph;
    std::map<std::uint32_t, std::uint32_t> indexByUid;
    std::uint32_t maxUid = 0;
};

// A data record holding a name (type 0x4000), as variable nodes carry.
ParamStructPtr makeNameData(const std::string& name);

} // namespace Zelk::Cooker::Detail
