#include "cooker/functions/CookValue.h"

namespace Zelk::Cooker::Detail {

std::uint32_t cookValueType(const CookValue& value)
{
    static constexpr std::uint32_t codesByIndex[] = {0x10, 0x20, 0x40, 0x80, 0x100, 0x200,
                                                     0x400, 0x800, 0x4000, 2, 1};
    return codesByIndex[value.which()];
}

int cookInt(const CookValue& value)
{
    return static_cast<int>(boost::get<unsigned int>(value));
}

} // namespace Zelk::Cooker::Detail
