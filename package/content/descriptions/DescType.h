#pragma once
// The value-type codes of node descriptions, one bit per type, with their names and labels.

#include <QString>

namespace Zelk::QLMData::Desc::Type {

// Value-type codes of the node descriptions: one bit per type; masks combine them.
enum TypeEnum : unsigned int {
    NO_TYPE = 0,
    COLOR = 0x1,
    GRAYSCALE = 0x2,
    BOOLEAN = 0x4,
    INTEGER1 = 0x10,
    INTEGER2 = 0x20,
    INTEGER3 = 0x40,
    INTEGER4 = 0x80,
    FLOAT1 = 0x100,
    FLOAT2 = 0x200,
    FLOAT3 = 0x400,
    FLOAT4 = 0x800,
    FXMAP_PARAMETER = 0x1000,
    STRING = 0x4000,
    PATH = 0x8000,
    VOID = 0x10000,
    TEMPLATE1 = 0x20000,
};

// "COLOR", "FLOAT1" ...; "Unknown type" for any code without a name of its own.
QString typeName(unsigned int code);
// The display name of one code, translated in the context "Zelk::QLMData::Desc::Type".
QString typeLabel(unsigned int code);

} // namespace Zelk::QLMData::Desc::Type

namespace Zelk::QLMData::Desc {

// The display name of one type code (the same as Type::typeLabel).
QString getTypeLabel(int code);

} // namespace Zelk::QLMData::Desc
