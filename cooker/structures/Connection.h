#pragma once
// One input connection of a node structure.

#include <cstdint>

namespace Zelk::Cooker::Detail {

// One input connection of a node structure of type Node.
template <class Node>
struct BasicConnection
{
    const char* identifier = nullptr; // the input's identifier (borrowed)
    std::uint32_t sourceUid = 0;
    std::uint32_t sourceOutputUid = 0;
    Node* source = nullptr; // null until the cook passes resolve it
};

struct CompNodeStruct;
using Connection = BasicConnection<CompNodeStruct>;

} // namespace Zelk::Cooker::Detail
