/*
 * Translates a connector's flag bits into module types by walking a fixed table, so the result's
 * order does not depend on the caller.
 */
#include "module/QlmTypeFlags.h"

namespace Zelk::QLMDataControl {

using namespace Zelk::Module;

std::vector<Type> moduleTypesFromDescType(std::uint32_t flags)
{
    struct Row {
        std::uint32_t bit;
        std::int32_t kind;
        std::int32_t modifier;
    };
    // Row order decides which type comes first: flags 0x102 give a varying float, then a plain
    // float. Bits without a row add nothing, and flags matching no row give an empty list.
    static const Row rows[] = {
        {0x1, KindColorRGBA, ModifierVarying}, {0x2, KindFloat, ModifierVarying}, {0x4, KindBool, 0},
        {0x10, KindInt, 0},     {0x20, KindInt2, 0},    {0x40, KindInt3, 0},    {0x80, KindInt4, 0},
        {0x100, KindFloat, 0},  {0x200, KindFloat2, 0}, {0x400, KindFloat3, 0}, {0x800, KindFloat4, 0},
        {0x1000, KindTransform, 0}, {0x4000, KindString, 0}, {0x8000, KindString, 0}, {0x10000, KindVoid, 0},
    };
    std::vector<Type> types;
    for (const Row& row : rows) {
        // A path is a string: it adds one only when the string flag has not.
        if ((flags & row.bit) && !(row.bit == 0x8000 && (flags & 0x4000)))
            types.emplace_back(row.kind, row.modifier);
    }
    return types;
}

} // namespace Zelk::QLMDataControl
