#include "linker/dyncl/sse/SseOperationFlags.h"

#include <array>
#include <initializer_list>

namespace Dyx::Linker::Detail::DynCl {

namespace {

using SseFlagTable = std::array<uint32_t, opCodeCount>;

constexpr SseFlagTable makeSseFlagTable()
{
    SseFlagTable t{};
    for (uint32_t& word : t)
        word = OpFlag::Unavailable;
    auto set = [&t](std::initializer_list<int> codes, uint32_t word) {
        for (int code : codes)
            t[static_cast<std::size_t>(code)] = word;
    };
    set({0, 1, 2}, 0x10);
    set({3, 72}, 0x1002);
    set({4, 5}, 0x12);
    set({6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 20, 21, 22, 24, 47}, 0xB6);
    set({14, 29, 30}, 0x52);
    set({17, 18, 19}, 0x32);
    set({23, 25, 26, 46, 48, 56}, 0x1B6);
    set({33, 35, 50, 51, 62, 63}, 0x3B6);
    set({34, 36, 52, 53, 54, 55}, 0x2B6);
    set({37, 61, 69}, 0x252);
    set({49}, 0x101B6);
    set({57, 58, 59, 60}, 0x10252);
    set({64, 65}, 0x103B6);
    set({66, 70, 71}, 0x1000);
    set({67}, 0x12);
    return t;
}

constexpr SseFlagTable sseFlagTable = makeSseFlagTable();

} // namespace

uint32_t sseOperationFlags(OpCode code)
{
    const auto index = static_cast<std::size_t>(code);
    return index < sseFlagTable.size() ? sseFlagTable[index] : OpFlag::Unavailable;
}

bool sseAvailable(OpCode code, bool sse41)
{
    const uint32_t flags = sseOperationFlags(code);
    if (flags & OpFlag::Unavailable)
        return false;
    return sse41 || !(flags & OpFlag::NeedsSse41);
}

} // namespace Dyx::Linker::Detail::DynCl
