#pragma once
// The engine inputs and outputs of a cooked assembly, and the outputs bound to descriptions.

#include "cooker/structures/ParamValue.h"
#include "data/attribute/Vec.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail {

struct CompNodeStruct;
struct GraphOutputStruct;
struct GraphStruct;

// One engine input of a cooked assembly, for addressing it by uid.
struct InputDescription
{
    std::string identifier;
    uint32_t uid = 0;
    QString graphUrl;
    uint32_t typeFlags = 0;
    // A copy of the input's default; the variant's initial value when it has none.
    ParamValue defaultValue;
};

// One engine output of a cooked assembly.
struct OutputDescription
{
    std::string identifier;
    uint32_t uid = 0;
    QString graphUrl;
    uint32_t typeFlags = 0;
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipmaps = 0;
    bool dynamicSize = false;
};

// One output of the cooked graph bound to its description.
struct BoundOutput
{
    std::uint32_t uid = 0;
    const GraphOutputStruct* output = nullptr;
    bool dynamicSize = false;
    Data::Vec<int, 2> sizeLog2; // the "outputsize" value
    CompNodeStruct* node = nullptr;
};

// The output entries of the cooked graph in order, at most 65536 ("Bindings: Maximum output
// count reach" beyond), skipping those without description ("Bindings: Cannot find output
// desc") or without an output size (logged), all on the "Cooker" channel.
std::vector<BoundOutput> bindOutputs(const GraphStruct& root);

// QLM type flags of an engine type code; 0 for codes without one.
uint32_t typeFlagsOfEngineType(uint32_t engineType);

// Inputs of the cooked root graph ("static") first in uid order, then the inputs of each owner
// graph (all, or only `graphUrl`'s when it is not empty) in URL order, each sorted by index.
bool getInputDescriptions(const GraphStruct& root, QList<InputDescription>& out, const std::string& graphUrl);

// The bound outputs (at most 65536, those with a description) grouped by owner URL in URL
// order, each group sorted by output index. Reads the formats that the assembly writer stored
// in the output descriptions, so it is meant for after writeAssembly.
bool getOutputDescriptions(const GraphStruct& root, QList<OutputDescription>& out);

} // namespace Zelk::Cooker::Detail
