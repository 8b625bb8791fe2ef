#include "linker/dyncl/D3D1xOperationFlags.h"

#include "linker/dyncl/OperationSet.h"
#include "linker/dyncl/SseOperationFlags.h"

#include <algorithm>
#include <array>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr std::array<uint8_t, 22> d3d1xUnavailableCodes = {5,  6,  7,  10, 11, 12, 13, 20, 21, 22, 24,
                                                           31, 32, 37, 38, 43, 47, 48, 64, 65, 66, 67};
constexpr std::array<uint8_t, 5> d3d1xFoldedCodes = {0, 1, 14, 44, 45};
constexpr std::array<uint8_t, 12> d3d1xCommutativeCodes = {23, 25, 26, 33, 35, 46, 49, 50, 51, 56, 62, 63};

template <std::size_t N>
bool d3d1xListed(const std::array<uint8_t, N>& codes, uint32_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

uint32_t d3d1xOperationFlags(OpCode code)
{
    const auto index = static_cast<uint32_t>(code);
    if (index >= opCodeCount || d3d1xListed(d3d1xUnavailableCodes, index))
        return OpFlag::Unavailable;
    const OperationFacts& facts = operationFacts(code);
    uint32_t flags = 0;
    for (uint32_t k = 0; k < facts.sources; ++k)
        flags |= OpFlag::ReadsOperand0 << k;
    if (facts.definesValue)
        flags |= OpFlag::DefinesValue;
    if (code == OpCode::Store || code == OpCode::BreakIfNonZero || code == OpCode::LoopBegin ||
        code == OpCode::LoopEnd)
        flags |= OpFlag::SideEffect;
    if (d3d1xListed(d3d1xFoldedCodes, index))
        flags |= OpFlag::NoCode;
    if (d3d1xListed(d3d1xCommutativeCodes, index))
        flags |= OpFlag::Commutative;
    return flags;
}

} // namespace Dyx::Linker::Detail::DynCl
