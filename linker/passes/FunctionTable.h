#pragma once
// The functions written in one link, keyed by their code, seed and inputs, each written once.

#include "linker/dyncl/translation/FunctionUses.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Dyx::Linker::Detail {

struct Piece;

// A piece and a word: the word is 0xFFFFFFFF when the piece is the reference to write.
struct FunctionPieceRef
{
    Piece* piece = nullptr;
    uint32_t word = 0xFFFFFFFF;
};

// A packed parameter block as a function key sees it. The table keeps its own copy of the
// bytes: entries outlive the assembly data of the graph that made them.
struct FunctionRun
{
    std::vector<uint8_t> bytes;
    uint32_t word = 0;
    bool remapped = false;

    bool operator==(const FunctionRun&) const = default;
};

// Identifies a written function: its code block, the node's seed block and value, whether
// the seed is still to be written, the node's input list and, when a block names a uid
// renamed in its graph, the graph.
struct FunctionKey
{
    FunctionRun code;
    FunctionRun seed;
    bool seedPending = false;
    std::vector<uint32_t> inputs;
    uint32_t graph = 0;

    bool remapped() const { return code.remapped || seed.remapped; }
    bool operator==(const FunctionKey& other) const;
};

struct FunctionKeyHash
{
    size_t operator()(const FunctionKey& key) const;
};

// The result written for a function (no piece and 0xFFFFFFFF until written) and its uses.
struct FunctionEntry
{
    FunctionPieceRef result;
    DynCl::FunctionUses uses;
};

using FunctionTable = std::unordered_map<FunctionKey, FunctionEntry, FunctionKeyHash>;

// Drops every entry whose function touches variables: variable slots belong to one graph.
void dropVariableFunctions(FunctionTable& table);

} // namespace Dyx::Linker::Detail
