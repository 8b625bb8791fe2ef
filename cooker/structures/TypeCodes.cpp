#include "cooker/structures/TypeCodes.h"

#include "package/content/descriptions/DescType.h"

namespace Zelk::Cooker::Detail {

using namespace QLMData::Desc::Type;

int componentCount(std::uint32_t typeCode)
{
    switch (typeCode) {
    case BOOLEAN:
    case INTEGER1:
    case FLOAT1:
        return 1;
    case INTEGER2:
    case FLOAT2:
        return 2;
    case INTEGER3:
    case FLOAT3:
        return 3;
    case INTEGER4:
    case FLOAT4:
        return 4;
    default:
        return 0;
    }
}

std::optional<std::uint32_t> engineTypeOf(std::uint32_t typeCode)
{
    switch (typeCode) {
    case COLOR:
        return 255;
    case GRAYSCALE:
        return 5;
    case BOOLEAN:
    case INTEGER1:
        return 4;
    case INTEGER2:
        return 8;
    case INTEGER3:
        return 9;
    case INTEGER4:
        return 10;
    case FLOAT1:
        return 0;
    case FLOAT2:
        return 1;
    case FLOAT3:
        return 2;
    case FLOAT4:
        return 3;
    case STRING:
        return 6;
    case PATH:
        return 7;
    default:
        return std::nullopt;
    }
}

} // namespace Zelk::Cooker::Detail
