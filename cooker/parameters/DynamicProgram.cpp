/*
 * Decodes the instruction count from the two leading code bytes: 0x05 then 0x01 gives 261.
 */
#include "cooker/parameters/DynamicProgram.h"

namespace Zelk::Cooker::Detail {

std::uint16_t DynamicProgram::instructionCount() const
{
    if (code.size() < 2)
        return 0;
    // The unsigned casts keep bytes above 0x7F from sign-extending into the count.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(code[0]) |
                                      (static_cast<unsigned char>(code[1]) << 8));
}

} // namespace Zelk::Cooker::Detail
