#pragma once
// Function graphs, their nodes and the package functions of one cook.

#include "cooker/structures/ConnectionsBaseStruct.h"
#include "cooker/structures/ParamStruct.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {
struct Function;
}

namespace Zelk::Cooker::Detail {

// The package functions of a cook, keyed by their canonical package URL.
using FunctionMap = std::map<QString, std::shared_ptr<FunctionStruct>>;

using FuncConnection = BasicConnection<FuncNodeStruct>;

// One node of a function graph, held by value in its graph. Movable only: the move takes
// the connections and the data record. Inputs are kept sorted by identifier (strcmp).
struct FuncNodeStruct : IntermStruct, ConnectionsBaseStruct<FuncNodeStruct, 2>
{
    FuncNodeStruct() = default;
    FuncNodeStruct(FuncNodeStruct&& other) noexcept = default;

    // The input of that identifier (binary search); null when none.
    const FuncConnection* findInput(const char* identifier) const;
    FuncConnection* findInput(const char* identifier);
    // The source uid of that input; 0 (not connected) when none.
    std::uint32_t findInputUid(const char* identifier) const;
    // The resolved source of that input; null when none.
    FuncNodeStruct* inputSource(const char* identifier) const;
    // The kind of the node's function (a FunctionsEnum value); -1 without a description.
    int kind() const;
    // Sorts the inputs by identifier, keeping the order of equal identifiers.
    void sortInputs();

    // The function an instance node names: its data string looked up in functions. Raises
    // boost::bad_get when the data holds another alternative; a node without data looks up
    // the empty text. Empty when not found.
    static std::shared_ptr<FunctionStruct> findByAdditionalData(
        const FunctionMap& functions, const FuncNodeStruct& node);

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

    // Appends a node and sets its graph link. When the vector has to grow, outputNode, the
    // graph links and every resolved source are re-pointed into the new storage.
    FuncNodeStruct& appendNode(FuncNodeStruct&& node);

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
