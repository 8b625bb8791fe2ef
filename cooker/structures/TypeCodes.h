#pragma once
// Value-type codes: component counts, image types and the engine's input type codes.

#include <cstdint>
#include <optional>

namespace Zelk::Cooker::Detail {

// Value-type codes are the bits of Zelk::QLMData::Desc::Type::TypeEnum.

// Components of a value type: 1 for Boolean, Integer and Float, 2 to 4 for the vectors, 0
// for every other code (strings, images, masks).
int componentCount(std::uint32_t typeCode);

// Whether a type (or mask) has an image bit (Color or Grayscale).
inline bool isImageType(std::uint32_t typeCode)
{
    return (typeCode & 3u) != 0;
}

// The engine's code of an input type: 255 Color, 5 Grayscale, 4 Boolean/Integer, 8-10 the
// integer vectors, 0-3 Float to Float4, 6 String, 7 Path; none for any other code.
std::optional<std::uint32_t> engineTypeOf(std::uint32_t typeCode);

} // namespace Zelk::Cooker::Detail
