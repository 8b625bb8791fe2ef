#include "cooker/structures/OwnerWalks.h"

#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "cooker/structures/FxMapStruct.h"

#include <typeinfo>

namespace Zelk::Cooker::Detail {

namespace {

// The structure that holds s, by its exact dynamic class; null for classes without an
// owner link.
const IntermStruct* ownerOf(const IntermStruct* s)
{
    const std::type_info& type = typeid(*s);
    if (type == typeid(ParamStruct))
        return static_cast<const ParamStruct*>(s)->owner;
    if (type == typeid(FuncGraphStruct))
        return static_cast<const FuncGraphStruct*>(s)->owner;
    if (type == typeid(FuncNodeStruct))
        return static_cast<const FuncNodeStruct*>(s)->graph;
    if (type == typeid(CompNodeStruct))
        return static_cast<const CompNodeStruct*>(s)->graph;
    if (type == typeid(FxMapNodesStruct))
        return static_cast<const FxMapNodesStruct*>(s)->node;
    if (type == typeid(FxMapDatasStruct))
        return static_cast<const FxMapDatasStruct*>(s)->node;
    return nullptr;
}

template <class T>
T* findOwner(const IntermStruct* s)
{
    // Owner chains are short and acyclic by construction; the cap guards a damaged chain.
    for (int steps = 0; s && steps < 1024; ++steps) {
        if (typeid(*s) == typeid(T))
            return const_cast<T*>(static_cast<const T*>(s));
        s = ownerOf(s);
    }
    return nullptr;
}

} // namespace

GraphStruct* findOwnerGraph(const IntermStruct* structure)
{
    return findOwner<GraphStruct>(structure);
}

ParamStruct* findOwnerParam(const IntermStruct* structure)
{
    return findOwner<ParamStruct>(structure);
}

CompNodeStruct* findOwnerCompNode(const IntermStruct* structure)
{
    return findOwner<CompNodeStruct>(structure);
}

FxMapDatasStruct* findOwnerFxMapData(const IntermStruct* structure)
{
    return findOwner<FxMapDatasStruct>(structure);
}

} // namespace Zelk::Cooker::Detail
