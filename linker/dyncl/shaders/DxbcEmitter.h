#pragma once
// Compiled functions written as Direct3D 10/11 pixel shader blobs in the tokenized format.

#include "linker/dyncl/Operation.h"
#include "linker/dyncl/SlotTable.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Dyx::Linker::Detail {
class PieceWriter;
}

namespace Dyx::Linker::Detail::DynCl {

class CompileUnit;

// An operation or slot the pixel shader cannot express (a fault of the compiler's input, never
// of the assembly); the caller names the node.
class DxbcUnsupported : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Operand types of the tokenized shader format that the pixel shaders use.
namespace DxbcType {
inline constexpr uint32_t Temp = 0;
inline constexpr uint32_t Input = 1;
inline constexpr uint32_t Output = 2;
inline constexpr uint32_t Immediate = 4;
inline constexpr uint32_t Sampler = 6;
inline constexpr uint32_t Resource = 7;
inline constexpr uint32_t ConstantBuffer = 8;
inline constexpr uint32_t Null = 13;
} // namespace DxbcType

// One operand before encoding.
struct DxbcOperand {
    uint32_t type = DxbcType::Temp;
    uint32_t componentCode = 2;  // 0 none, 1 one component, 2 four components
    uint32_t selectionMode = 1;  // 0 write mask, 1 swizzle, 2 single component
    uint32_t selection = 0xE4;   // mask or swizzle (2 bits per lane, lane x lowest)
    uint32_t modifier = 0;       // extended token: 0x41 neg, 0x81 abs, 0xC1 both; 0 none
    uint32_t valueCount = 0;     // indices (innermost first) or immediate values
    std::array<uint32_t, 4> values{};

    bool sameSource(const DxbcOperand& other) const;
};

// Swizzle helpers: lane j of a swizzle is (s >> 2j) & 3.
uint32_t dxbcDefaultSwizzle(uint32_t width);
// compose(s, k): lane j takes the component that s selects at position k[j].
uint32_t dxbcComposeSwizzle(uint32_t swizzle, uint32_t selector);
// Appends one instruction: its opcode token (opcode | extra bits | length) and operands.
void encodeDxbcInstruction(std::vector<uint32_t>& tokens, uint32_t opcode, std::initializer_list<DxbcOperand> operands,
                           uint32_t extraBits = 0);

// What the blob's layout needs from the compilation.
struct DxbcBlobRequest {
    uint32_t registerCount = 0; // temporaries of the register allocation (R)
    uint32_t usageFlags = 0;
    uint32_t textureCount = 0;  // t0 .. t(n - 1)
};

// The D3D1x emitter: writes a pixel shader (shader model 4.0) in its DXBC container behind
// the blob header (usage word, cb0 size, container size), one or more instructions per
// operation record, and after the container the seed mark and the slot map. Construction
// finishes the unit's slot table and lays out cb0 and the temporaries; finish() appends
// ret, the sizes and the checksum, and writes the blob into the piece writer.
class DxbcEmitter
{
public:
    DxbcEmitter(CompileUnit& unit, const DxbcBlobRequest& request);

    void emit(const Operation& op);
    // Writes the whole blob at the writer's position; the writer's piece must start there.
    void finish(PieceWriter& out);

    // The blob header and container so far (tests read the fixed chunks).
    const std::vector<uint32_t>& words() const { return m_words; }

private:
    DxbcOperand source(const Operation& op, uint32_t n, uint32_t width);
    DxbcOperand folded(const Operation& d, uint32_t width);
    DxbcOperand memoryOperand(const Operation& load);
    // A slot of the slot table (row = slot class) by packed slot: cb0 or a variable register.
    DxbcOperand slotOperand(uint32_t row, uint32_t packedSlot);
    DxbcOperand destination(const Operation& op) const;
    // The claimed cell of the slot table; a cell never claimed is refused.
    const SlotCell& usedCell(uint32_t row, uint32_t column) const;
    uint32_t variableRegister(uint32_t row, uint32_t column) const;
    void emitStore(const Operation& op);
    // Arithmetic, comparisons and rounding; anything else is refused.
    void emitArithmetic(const Operation& op);
    void emitLaneMerge(const Operation& op, uint32_t maskA, uint32_t swizzleA, uint32_t maskB, uint32_t swizzleB);
    void unary(uint32_t opcode, const Operation& op);
    void binary(uint32_t opcode, const Operation& op, bool swapped = false);
    void mov(const DxbcOperand& dest, const DxbcOperand& src);

    CompileUnit& m_unit;
    DxbcBlobRequest m_request;
    std::vector<uint32_t> m_words;     // blob from offset 0, as 32-bit words
    std::array<uint32_t, 4> m_samplerOfConfiguration{};
    uint32_t m_class0Base = 0;
    uint32_t m_parameterBase = 0;
    uint32_t m_class1Base = 0;
    uint32_t m_class2Base = 0;
    uint32_t m_constantRegisters = 0;
};

} // namespace Dyx::Linker::Detail::DynCl
