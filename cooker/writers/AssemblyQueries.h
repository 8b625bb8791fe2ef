#pragma once

#include "cooker/structures/ParamValue.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>

namespace Zelk::Cooker::Detail {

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
