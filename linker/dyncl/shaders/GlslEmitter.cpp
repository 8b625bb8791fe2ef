// The GLSL backend's text writer: one fragment shader per function, in the dynamic-code blob
// the GPU engine back ends read.
#include "linker/dyncl/shaders/GlslEmitter.h"

#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/shaders/ContainerChecksum.h"
#include "linker/dyncl/shaders/ShaderOperationFlags.h"
#include "linker/dyncl/sse/SseOperationFlags.h"
#include "linker/output/PieceWriter.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

namespace {

// Value classes of the text: 1 float, 2 unsigned integer, 3 boolean.
constexpr uint32_t glslFloat = 1;
// Class numbers also index glslTypeNames and glslClassLetter and serve as bit positions in
// m_declared, so renumbering them means changing those uses too.
constexpr uint32_t glslUint = 2;
constexpr uint32_t glslBool = 3;

constexpr char glslLanes[] = "xyzw";
// Indexed by value class: floats are named with f, unsigned integers with i, booleans with b.
// Entry 0, the class of literals, shares the f. A register that holds several classes over time
// gets one name per class, such as f0003 and i0003.
constexpr char glslClassLetter[] = "ffib";
// Type names by class and component count, always five characters.
constexpr const char* glslTypeNames[4][5] = {
    {"error", "error", "error", "error", "error"},
    {"error", "float", " vec2", " vec3", " vec4"},
    {"error", " uint", "uvec2", "uvec3", "uvec4"},
    {"error", " bool", "bvec2", "bvec3", "bvec4"},
};

// Two bits per lane, lane x lowest: 0xE4 reads 3, 2, 1, 0 from the top down, so each lane selects
// itself.
constexpr uint32_t glslIdentitySwizzle = 0xE4;
// An input load from this column reads the shader's uv1 instead of a uniform, so it needs no
// claimed cell in row 0.
constexpr uint32_t glslPixelColumn = 8;
constexpr uint32_t glslTag = 0x44594E53; // "SNYD"
// Fills the four digest words until the text is complete. writeHeader adds 0 to 3 to it, and
// writeFooter copies the checksum over these words.
constexpr uint32_t glslDigestMarker = 0xBADF00D0;
constexpr uint32_t glslLengthMarker = 0xBADF00DF;
// Marks a written cell of row 2. Such a cell becomes a local variable of the shader and is left
// out of the uniform declarations.
constexpr uint16_t glslCellWritten = 2;

// Sampler word bits.
constexpr uint32_t glslSamplerDot = 0x20;
// Two bits that count only together: a word with just 0x02 does not snap. The clamp mask works the
// same way, which is why both are tested with glslAll, while the single dot bit needs a plain
// test.
constexpr uint32_t glslSamplerSnap = 0x06;
constexpr uint32_t glslSamplerClamp = 0x18;
// Sample record flags.
constexpr uint32_t glslFetchNoSnap = 1u << 20;
// Clamping has to be requested on the sample record, while snapping applies unless the record
// declines it. Either one also needs its bits in the sampler word.
constexpr uint32_t glslFetchClamp = 1u << 21;

// Returns a lane number, which glslLanes turns into a letter: lane 1 of 0xD8 is (0xD8 >> 2) & 3 =
// 2, that is z.
uint32_t glslLane(uint32_t swizzle, uint32_t j)
{
    return (swizzle >> (2 * j)) & 3;
}

bool glslAll(uint32_t word, uint32_t bits)
{
    return (word & bits) == bits;
}

// Builds the whole blob in m_bytes: eight header words, three more for Vulkan, then the shader
// text and its padding. The constructor settles the numbering of uniforms and variables, and
// classifyValues gives values their classes. Both must be done before text is written, because
// declarations and statements spell their names from them. Statements then follow in list order,
// with operands converted to the class their reader wants. Header fields that depend on the text
// are patched in place afterwards. One object writes one blob.
class GlslWriter
{
public:
    GlslWriter(const ShaderTarget& target, CompileUnit& unit, uint32_t registerCount, uint32_t usageFlags);

    void write(PieceWriter& out);

private:
    // Text pieces.
    void put(std::string_view text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }
    void putChar(char c) { m_bytes.push_back(static_cast<uint8_t>(c)); }
    void putWord(uint32_t word);
    void putHex4(uint32_t number);
    void putHexLiteral(uint32_t value);
    void putName(char letter, uint32_t number);
    // A count above 4 falls back to column 0, so the table is not read out of bounds; the text
    // then holds the word error where a type belongs.
    void putType(uint32_t valueClass, uint32_t count) { put(glslTypeNames[valueClass & 3][count <= 4 ? count : 0]); }
    void putLetters(uint32_t first, uint32_t count);
    void putSwizzle(uint32_t swizzle, uint32_t count);
    void putLiteral(uint32_t valueClass, uint32_t count, const uint32_t* values);
    void putZero(uint32_t valueClass, uint32_t count);

    // Header, declarations, footer.
    void writeHeader();
    void declareUniform(uint32_t valueClass, uint32_t count, uint32_t number, char letter);
    void declareGroup(uint32_t row, uint32_t base);
    void classifyValues();
    void declareLocals();
    void declareLocal(uint32_t number, uint32_t valueClass);
    void writeFooter();

    // Statements.
    void emit(const Operation& op);
    // The expression statements of arithmetic, comparisons and the float functions.
    void writeArithmetic(const Operation& op);
    void putDestination(const Operation& op, uint32_t valueClass);
    void writeOperand(const Operation& op, uint32_t k, uint32_t valueClass, uint32_t count = 0,
                      uint32_t swizzle = glslIdentitySwizzle);
    void writeLoad(const Operation& load, uint32_t valueClass, uint32_t count, uint32_t swizzle);
    void writeStore(const Operation& op);
    void writeFetch(const Operation& op);
    void writeSelect(const Operation& op);
    void writeBitwise(const Operation& op);
    void writeCompare(const Operation& op, uint32_t operandClass);

    // A value of class `from` read as class `to`, keeping its bits (booleans as masks).
    template <class Body>
    void converted(uint32_t from, uint32_t to, uint32_t count, Body body);
    // A uniform of the given declaration read in a class, count and lane swizzle.
    void readUniform(uint32_t number, uint32_t declaredClass, uint32_t declaredCount, uint32_t lane, uint32_t swizzle,
                     uint32_t valueClass, uint32_t count);
    void putLaneSwizzle(uint32_t lane, uint32_t swizzle, uint32_t count);

    uint32_t resultClass(const Operation& op) const;
    uint32_t loadClass(const Operation& load) const;
    uint32_t storedClass(const Operation& store) const;
    const SlotCell& cell(uint32_t row, uint32_t column) const;
    uint32_t variableNumber(const Operation& op) const;
    bool isVariable(const Operation& op) const;
    // In a cell, first holds the component count and second the class. A class outside 1 to 3
    // reads as float and a count outside 1 to 4 as 1, so a cell without type information becomes a
    // single float.
    static uint32_t cellClass(const SlotCell& c) { return c.second >= 1 && c.second <= 3 ? c.second : glslFloat; }
    static uint32_t cellCount(const SlotCell& c) { return c.first >= 1 && c.first <= 4 ? c.first : 1; }

    bool m_vulkan;
    CompileUnit& m_unit;
    // Several methods find an operation's index by subtracting the start of this list from its
    // address. They must be handed a reference into the list, not a copy.
    const std::vector<Operation>& m_ops;
    const SlotTable& m_slots;
    // Registers take the numbers 0 to m_registers - 1 and variables follow from m_registers on, so
    // one number identifies either kind.
    uint32_t m_registers;
    bool m_seed;
    std::vector<uint32_t> m_samplers;
    uint32_t m_base[4] = {0, 0, 0, 0}; // group 0, bindings, group 1, group 2
    uint32_t m_uniforms = 0;
    uint32_t m_variables = 0;
    // Running std140 size in bytes. It follows the declarations for both targets, but only the
    // Vulkan blob stores it.
    uint32_t m_blockSize = 0;
    // One bit per lane of ocolor0 that a store has written; complete once the last statement is
    // out.
    uint32_t m_outputMask = 0;
    std::vector<uint8_t> m_bytes;
    // Filled in list order by classifyValues. Class 0 may remain only on operations that emit no
    // code, because a declared local needs a real type.
    std::vector<uint8_t> m_classOf;  // per operation: the class of its value (0: a literal of any class)
    std::vector<uint8_t> m_declared; // per register or variable number: bit c set once class c is declared
    std::vector<uint8_t> m_variableClass; // per variable number R + index: its class, 0 while never stored
};

GlslWriter::GlslWriter(const ShaderTarget& target, CompileUnit& unit, uint32_t registerCount, uint32_t usageFlags)
    : m_vulkan(target.mode != 0)
    , m_unit(unit)
    , m_ops(unit.operations)
    , m_slots(unit.slots)
    , m_registers(registerCount)
    , m_seed((usageFlags & 0x40) != 0)
    , m_samplers(unit.textureFlags)
{
    // Variables are the cells of row 3, then the written cells of row 2 (numbered on by finish).
    uint32_t variables = static_cast<uint32_t>(m_slots.row(3).counter);
    // The count of row 3 goes in, and the total is taken from the same variable after the call.
    // m_slots refers to this same table, so the reads below see it in its finished state.
    unit.slots.finish(variables);
    m_variables = variables;
    // Uniform numbers run on through the four groups. With 3 cells in row 0, 2 parameters, 4 cells
    // in row 1 and 1 in row 2, the bases are 0, 3, 5 and 9, and m_uniforms is 10.
    m_base[1] = static_cast<uint32_t>(m_slots.row(0).counter);
    m_base[2] = m_base[1] + static_cast<uint32_t>(m_slots.parameters().size());
    m_base[3] = m_base[2] + static_cast<uint32_t>(m_slots.row(1).counter);
    m_uniforms = m_base[3] + static_cast<uint32_t>(m_slots.row(2).counter);
    // Names carry four hexadecimal digits and putName cuts the number to 16 bits, so number
    // 0x10000 would share its name with number 0. The sum is taken in 64 bits so that it cannot
    // wrap below the limit.
    if (uint64_t(m_registers) + m_variables > 0x10000 || m_uniforms > 0x10000 || m_samplers.size() > 0x10000)
        throw std::length_error("GLSL function needs more than 65536 names of one kind");
    // m_declared covers registers and variables by their common number. m_variableClass covers
    // variables alone, so its users subtract m_registers first.
    m_declared.assign(m_registers + m_variables, 0);
    m_variableClass.assign(m_variables, 0);
}

void GlslWriter::putWord(uint32_t word)
{
    // Least significant byte first, whatever the byte order of the host.
    for (uint32_t i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

void GlslWriter::putHex4(uint32_t number)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Exactly four digits, highest first, with leading zeros: 0x1F becomes 001F.
    for (int shift = 12; shift >= 0; shift -= 4)
        putChar(digits[(number >> shift) & 0xF]);
}

void GlslWriter::putHexLiteral(uint32_t value)
{
    put("0x");
    // The value is written in two halves because putHex4 covers 16 bits.
    putHex4(value >> 16);
    putHex4(value & 0xFFFF);
    putChar('u');
}

void GlslWriter::putName(char letter, uint32_t number)
{
    putChar(letter);
    putHex4(number & 0xFFFF);
}

void GlslWriter::putLetters(uint32_t first, uint32_t count)
{
    putChar('.');
    // Consecutive lanes from the given one: first 1 and count 2 give .yz. The mask keeps the index
    // inside glslLanes but wraps past w to x, so callers have to keep first + count within 4.
    for (uint32_t j = 0; j < count; ++j)
        putChar(glslLanes[(first + j) & 3]);
}

void GlslWriter::putSwizzle(uint32_t swizzle, uint32_t count)
{
    putChar('.');
    for (uint32_t j = 0; j < count; ++j)
        putChar(glslLanes[glslLane(swizzle, j)]);
}

void GlslWriter::putLiteral(uint32_t valueClass, uint32_t count, const uint32_t* values)
{
    // A vector needs its constructor; for a scalar the parentheses alone already make a valid
    // expression, such as (1.0).
    if (count > 1)
        putType(valueClass, count);
    putChar('(');
    for (uint32_t j = 0; j < count; ++j) {
        if (j > 0)
            putChar(',');
        const uint32_t v = values[j];
        if (valueClass == glslFloat) {
            // Compared by bits: -0.0 (the sign mask) must keep its sign.
            if (v == 0)
                put("0.0");
            else if (v == 0x3F000000)
                put("0.5");
            else if (v == 0x3F800000)
                put("1.0");
            else if (v == 0x40000000)
                put("2.0");
            else {
                // Other values travel as their bits, so no decimal rounding can change them, and
                // infinities and NaNs, which have no GLSL literal, can be written too.
                put("uintBitsToFloat(");
                putHexLiteral(v);
                putChar(')');
            }
        } else if (valueClass == glslUint) {
            putHexLiteral(v);
        } else if (valueClass == glslBool) {
            put(v != 0 ? "true" : "false");
        }
    }
    putChar(')');
}

void GlslWriter::putZero(uint32_t valueClass, uint32_t count)
{
    // A vector constructor with one scalar argument fills its lanes with it, so one zero is
    // enough: vec3(0.0).
    if (count > 1)
        putType(valueClass, count);
    static constexpr const char* zeros[4] = {"", "(0.0)", "(0u)", "(false)"};
    put(zeros[valueClass & 3]);
}

// The body writes the expression text and is called exactly once on each path, so the caller
// decides what is read and this method only adds the wrapping. Count is the number of lanes the
// body yields; it chooses between scalar syntax and the vector functions.
template <class Body>
void GlslWriter::converted(uint32_t from, uint32_t to, uint32_t count, Body body)
{
    // Class 0 is a literal that was already written in the reader's class, so it passes through
    // unchanged like an equal class.
    if (from == 0 || from == to) {
        body();
        return;
    }
    // Booleans become masks of all ones, masks become true when not zero.
    const auto asUint = [&] {
        if (from == glslFloat) {
            put("floatBitsToUint(");
            body();
            putChar(')');
        } else if (count == 1) {
            putChar('(');
            body();
            put("?0xFFFFFFFFu:0u)");
        } else { // in parentheses: a unary operator before it must apply to the mask
            putChar('(');
            // The constructor turns the lanes into 0 or 1, and the multiplication makes them 0 or
            // 0xFFFFFFFF. The full mask matters: ~ of it is 0, while ~1 would still count as true.
            putType(glslUint, count);
            putChar('(');
            body();
            put(")*0xFFFFFFFFu)");
        }
    };
    if (to == glslUint) {
        asUint();
    } else if (to == glslFloat) {
        if (from == glslUint) {
            put("uintBitsToFloat(");
            body();
            putChar(')');
        } else {
            // A boolean reaches float through its mask, so true becomes the bit pattern 0xFFFFFFFF
            // and not 1.0.
            put("uintBitsToFloat(");
            asUint();
            putChar(')');
        }
    } else {
        // Truth is tested on the bits and not on the float value. -0.0 is therefore true, since
        // its bits are 0x80000000.
        const auto bits = [&] {
            if (from == glslFloat) {
                put("floatBitsToUint(");
                body();
                putChar(')');
            } else {
                body();
            }
        };
        if (count == 1) {
            putChar('(');
            bits();
            put("!=0u)");
        } else {
            // GLSL's != on vectors yields a single boolean, so a result per lane needs notEqual.
            put("notEqual(");
            bits();
            putChar(',');
            putType(glslUint, count);
            put("(0u))");
        }
    }
}

// --- classes -------------------------------------------------------------------------

const SlotCell& GlslWriter::cell(uint32_t row, uint32_t column) const
{
    // A column outside the row throws std::out_of_range from at(); one inside it that was not
    // claimed, or has no number, is refused below. Callers may thus use sequence as an unsigned
    // index.
    const SlotCell& c = m_slots.row(row).cells.at(column);
    if (c.flags == 0 || c.sequence < 0)
        throw std::logic_error("GLSL: slot " + std::to_string(column) + " of row " + std::to_string(row) +
                               " was never claimed");
    return c;
}

bool GlslWriter::isVariable(const Operation& op) const
{
    // Variables become locals of main, other cells uniforms. Row 2 is looked up only for
    // MemTable8, so operations on other memory, whose immediate may mean something else, do not
    // reach the check in cell().
    const uint32_t kind = op.memoryKind();
    if (kind == uint32_t(MemoryKind::MemTable9))
        return true;
    return kind == uint32_t(MemoryKind::MemTable8) && (cell(2, op.immediate >> 2).flags & glslCellWritten);
}

uint32_t GlslWriter::variableNumber(const Operation& op) const
{
    // With 12 registers, the cell with sequence 3 is variable 15. The result starts at
    // m_registers, so it can be used in names as it is, but not as an index into m_variableClass.
    const uint32_t row = op.memoryKind() == uint32_t(MemoryKind::MemTable9) ? 3 : 2;
    return m_registers + static_cast<uint32_t>(cell(row, op.immediate >> 2).sequence);
}

uint32_t GlslWriter::loadClass(const Operation& load) const
{
    const uint32_t column = load.immediate >> 2;
    switch (static_cast<MemoryKind>(load.memoryKind())) {
    case MemoryKind::MemInput:
        // The pixel column is answered before the cell lookup, because that lookup would throw for
        // a column nobody claimed.
        return column == glslPixelColumn ? glslFloat : cellClass(cell(0, column));
    case MemoryKind::MemParameter: {
        // For a parameter the immediate is a key and not a column with a lane. A missing key gives
        // float here; writeLoad is the place that throws for it.
        const auto [entry, position] = m_slots.findKey(load.immediate);
        return entry && entry->valueClass >= 1 && entry->valueClass <= 3 ? entry->valueClass : glslFloat;
    }
    case MemoryKind::MemTable7:
        return cellClass(cell(1, column));
    case MemoryKind::MemTable8:
    case MemoryKind::MemTable9: {
        if (isVariable(load)) {
            const uint32_t v = variableNumber(load) - m_registers;
            // Zero means that no store has been classified yet. Inside a loop the store may come
            // later in the list, which is why classifyValues asks again in its second pass.
            if (m_variableClass.at(v) != 0)
                return m_variableClass[v];
            return sizeClassOfFlags(load.flags) ? sizeClassOfFlags(load.flags) : glslFloat;
        }
        return cellClass(cell(2, column));
    }
    case MemoryKind::MemSeed:
    case MemoryKind::MemGeneratorConstant:
        return glslUint;
    default:
        return 0; // constants: literals of the reader's class
    }
}

// Decides in three steps: operations whose statement fixes the class, then the class given in the
// operation's flags, then the class of the operands. The last step reads m_classOf, so the
// operands have to be classified first.
uint32_t GlslWriter::resultClass(const Operation& op) const
{
    switch (op.code()) {
    case OpCode::ShlImm:
    case OpCode::ShrImm:
    case OpCode::FloatToInt:
    case OpCode::AsInt:
    case OpCode::IAdd:
    case OpCode::ISub:
    case OpCode::IMul:
        return glslUint;
    case OpCode::IntToFloat:
    case OpCode::AsFloat:
    case OpCode::Add:
    case OpCode::Sub:
    case OpCode::Mul:
    case OpCode::Div:
    case OpCode::Ln:
    case OpCode::Log2:
    case OpCode::Exp2:
    case OpCode::Sin:
    case OpCode::Cos:
    case OpCode::Atan2:
    case OpCode::Abs:
    case OpCode::Neg:
    case OpCode::Ceil:
    case OpCode::Floor:
    case OpCode::RoundEven:
    case OpCode::Trunc:
    case OpCode::Rsqrt:
    case OpCode::Min:
    case OpCode::Max:
    case OpCode::Sample:
    case OpCode::Sqrt:
        return glslFloat;
    case OpCode::CmpEq:
    case OpCode::CmpNe:
    case OpCode::CmpLt:
    case OpCode::CmpLe:
    case OpCode::CmpGe:
    case OpCode::CmpGt:
    case OpCode::ICmpEq:
        return glslBool;
    case OpCode::And:
    case OpCode::AndNot:
    case OpCode::Or:
    case OpCode::Xor:
    case OpCode::Not:
        // Bit operations on anything but booleans work on the bits.
        return sizeClassOfFlags(op.flags) == glslBool ? glslBool : glslUint;
    default:
        break;
    }
    // Loads are left out because their class follows the declaration they read from, not their
    // flags.
    if (const uint32_t c = sizeClassOfFlags(op.flags); c != 0 && op.code() != OpCode::Load)
        return c;
    switch (op.code()) {
    case OpCode::Load:
        return loadClass(op);
    case OpCode::Select: {
        // The first choice that has a class decides; if both are literals the result is float.
        // Operand 0 is the condition and has no say.
        const uint32_t c = m_classOf.at(op.operand[1]) ? m_classOf[op.operand[1]] : m_classOf.at(op.operand[2]);
        return c ? c : glslFloat;
    }
    case OpCode::Shuffle:
    case OpCode::UnpackLo32:
        // Moving lanes keeps the class. It can be 0 when the source is a folded literal.
        return m_classOf.at(op.operand[0]);
    case OpCode::Zero:
    case OpCode::AllOnes:
        return 0;
    default:
        return glslFloat;
    }
}

uint32_t GlslWriter::storedClass(const Operation& store) const
{
    const uint32_t row = store.memoryKind() == uint32_t(MemoryKind::MemTable9) ? 3 : 2;
    // The class recorded in the cell comes first, then the flags of the store, then the class of
    // the stored value. The last step needs that value to be classified already.
    const SlotCell& c = cell(row, store.immediate >> 2);
    if (c.second >= 1 && c.second <= 3)
        return c.second;
    if (const uint32_t flagged = sizeClassOfFlags(store.flags))
        return flagged;
    const uint32_t value = m_classOf.at(store.operand[0]);
    return value ? value : glslFloat;
}

// Every value gets one class; a variable takes the class of its first store.
void GlslWriter::classifyValues()
{
    // Stores keep this 0, as they produce no value.
    m_classOf.assign(m_ops.size(), 0);
    for (uint32_t i = 0; i < m_ops.size(); ++i) {
        const Operation& op = m_ops[i];
        if (op.code() == OpCode::Store) {
            if (op.memoryKind() == uint32_t(MemoryKind::MemTable8) || op.memoryKind() == uint32_t(MemoryKind::MemTable9)) {
                // Later stores do not change the class again; writeStore converts their values to
                // it, so a variable has one declaration.
                if (isVariable(op)) {
                    uint8_t& c = m_variableClass.at(variableNumber(op) - m_registers);
                    if (c == 0)
                        c = static_cast<uint8_t>(storedClass(op));
                }
            }
            continue;
        }
        // Operands are normally earlier in the list, so their classes are ready at this point.
        m_classOf[i] = static_cast<uint8_t>(resultClass(op));
        // A value in a register has a class of its own; only folded literals take their reader's.
        if (m_classOf[i] == 0 && !(op.flags & RecordFlag::NoCode))
            m_classOf[i] = glslFloat;
    }
    // A variable read before its first store in list order (a loop) takes the store's class.
    for (uint32_t i = 0; i < m_ops.size(); ++i) {
        // Only loads that emit code are revisited, as folded ones look up the variable's class
        // when they are written. Operations that took their class from the old answer keep it;
        // writeOperand converts between the two, so the bits still arrive unchanged.
        const Operation& op = m_ops[i];
        const uint32_t kind = op.memoryKind();
        if (op.code() == OpCode::Load && !(op.flags & RecordFlag::NoCode) &&
            (kind == uint32_t(MemoryKind::MemTable8) || kind == uint32_t(MemoryKind::MemTable9)) && isVariable(op))
            m_classOf[i] = static_cast<uint8_t>(resultClass(op));
    }
}

// --- header and declarations ------------------------------------------------------------

void GlslWriter::declareUniform(uint32_t valueClass, uint32_t count, uint32_t number, char letter)
{
    // Members of the Vulkan block are declared without the qualifier, which stands on the block
    // itself.
    if (!m_vulkan)
        put("uniform ");
    putType(valueClass, count);
    putChar(' ');
    putName(letter, number);
    put(";\n");
    // std140: pairs on 8 bytes, triples and quads on 16.
    if (count == 2)
        m_blockSize = (m_blockSize + 7) & ~7u;
    else if (count >= 3)
        m_blockSize = (m_blockSize + 15) & ~15u;
    // A triple adds 12 bytes and not 16, so a scalar may fill the gap behind it. A float, a vec2,
    // a vec3 and a float end at 4, 16, 28 and 32.
    m_blockSize += 4 * count;
}

void GlslWriter::declareGroup(uint32_t row, uint32_t base)
{
    const SlotRow& cells = m_slots.row(row);
    std::vector<const SlotCell*> byIndex;
    for (const SlotCell& c : cells.cells) {
        // Skips cells without a number and the written cells of row 2, which declareLocals turns
        // into variables.
        if (c.flags == 0 || c.sequence < 0 || (row == 2 && (c.flags & glslCellWritten)))
            continue;
        // Stand-alone uniforms are found by name, so their order in the text is free and the cells
        // can be declared as they come.
        if (!m_vulkan) {
            declareUniform(cellClass(c), cellCount(c), base + uint32_t(c.sequence), 'u');
            continue;
        }
        // Cells are stored by column but numbered by sequence, so they are sorted into place here.
        // Numbers without a cell stay null and are skipped below, while the others keep their
        // names.
        if (uint32_t(c.sequence) >= byIndex.size())
            byIndex.resize(uint32_t(c.sequence) + 1, nullptr);
        byIndex[uint32_t(c.sequence)] = &c;
    }
    // The Vulkan block is laid out in index order.
    for (uint32_t index = 0; index < byIndex.size(); ++index)
        if (const SlotCell* c = byIndex[index])
            declareUniform(cellClass(*c), cellCount(*c), base + index, 'u');
}

void GlslWriter::writeHeader()
{
    const uint32_t samplers = static_cast<uint32_t>(m_samplers.size());
    // The word order is fixed, since writeHeader and writeFooter patch by byte offset: three
    // counts at 0, the digest at 12, the length at 28, and the checksummed part from 32.
    putWord(m_seed ? 1 : 0);
    putWord(m_uniforms);
    putWord(samplers);
    for (uint32_t k = 0; k < 4; ++k)
        putWord(glslDigestMarker + k);
    putWord(glslLengthMarker);
    if (m_vulkan) {
        putWord(glslTag);
        // Place for the size of the uniform block at byte 36. It stays 0 when the shader has no
        // block.
        putWord(0);
        putWord(samplers);
        put("#version 450\nlayout(location=1) in vec2 uv0;\nlayout(location=0) out vec4 ocolor0;\n");
    } else {
        put("#version 330\nin vec2 uv0;\nout vec4 ocolor0;\n");
    }
    // GLSL does not allow an empty block, so it is opened only if at least one member will follow.
    // This test has to match the conditions under which members are declared below.
    bool block = m_seed || m_uniforms > 0;
    for (uint32_t i = 0; i < samplers; ++i) {
        const uint32_t w = m_samplers[i];
        block = block || (w & glslSamplerDot) || glslAll(w, glslSamplerSnap) || glslAll(w, glslSamplerClamp);
        if (m_vulkan) {
            // Samplers cannot be members of a uniform block. They are declared in this first loop,
            // in set 0, before the block in set 1 is opened.
            put("layout(binding=0x");
            putHex4(i);
            put(",set=0) ");
        }
        put("uniform sampler2D ");
        putName('s', i);
        put(";\n");
    }
    const bool vulkanBlock = m_vulkan && block;
    if (vulkanBlock)
        put("layout(std140,binding=0,set=1) uniform dyx_sl_ubo {\n");
    for (uint32_t i = 0; i < samplers; ++i) {
        const uint32_t w = m_samplers[i];
        // The vectors g and z belong to sampler i and carry its number. They precede the seed and
        // the numbered uniforms, which fixes their offsets in the block.
        if (w & glslSamplerDot)
            declareUniform(glslFloat, 4, i, 'g');
        if (glslAll(w, glslSamplerSnap) || glslAll(w, glslSamplerClamp))
            declareUniform(glslFloat, 4, i, 'z');
    }
    if (m_seed) {
        put(m_vulkan ? "uint useed;\n" : "uniform uint useed;\n");
        // The seed does not go through declareUniform, so its 4 bytes are added by hand.
        m_blockSize += 4;
    }
    declareGroup(0, m_base[0]);
    for (uint32_t k = 0; k < m_slots.parameters().size(); ++k) {
        const SlotParameter& p = m_slots.parameters()[k];
        const uint32_t valueClass = p.valueClass >= 1 && p.valueClass <= 3 ? p.valueClass : glslFloat;
        const uint32_t count = p.componentCount >= 1 && p.componentCount <= 4 ? p.componentCount : 1;
        // Parameters are numbered by their position in the list, the same position findKey returns
        // to writeLoad.
        declareUniform(valueClass, count, m_base[1] + k, 'u');
    }
    declareGroup(1, m_base[2]);
    declareGroup(2, m_base[3]);
    if (vulkanBlock) {
        put("};\n");
        // The size is known only now. It lies in the part covered by the checksum, so it has to be
        // in place before writeFooter runs.
        std::memcpy(m_bytes.data() + 36, &m_blockSize, 4);
    }
    // Adding and subtracting 256 rounds the coordinate: between 256 and 512 a 32-bit float has
    // steps of 1/32768, so coordinates from 0 up to 256 end on multiples of that. Loads of the
    // pixel column read uv1, the rounded copy.
    put("void main()\n{\nvec2 uv1=uv0+vec2(256.0);uv1=uv1-vec2(256.0);\n");
    declareLocals();
}

void GlslWriter::declareLocal(uint32_t number, uint32_t valueClass)
{
    // A register may be reused for values of several classes. Each class gets its own variable of
    // four components, declared once; a second declaration of the same name in one scope would not
    // compile.
    uint8_t& mask = m_declared.at(number);
    if (mask & (1u << valueClass))
        return;
    mask |= uint8_t(1u << valueClass);
    putType(valueClass, 4);
    putChar(' ');
    putName(glslClassLetter[valueClass], number);
    put(";\n");
}

void GlslWriter::declareLocals()
{
    for (uint32_t i = 0; i < m_ops.size(); ++i) {
        const Operation& op = m_ops[i];
        if (op.flags & RecordFlag::NoCode)
            continue;
        if (op.code() == OpCode::Store) {
            const uint32_t kind = op.memoryKind();
            // Variables are declared from their stores. One that is loaded but not stored needs no
            // declaration, because writeLoad writes zero for it.
            if ((kind == uint32_t(MemoryKind::MemTable8) || kind == uint32_t(MemoryKind::MemTable9)) && isVariable(op))
                declareLocal(variableNumber(op), m_variableClass.at(variableNumber(op) - m_registers));
            continue;
        }
        // Operations without a result, or with a result that got no register, need no local.
        if ((glslOperationFlags(op.code()) & OpFlag::DefinesValue) && op.destRegister != noOperation)
            declareLocal(op.destRegister, m_classOf[i]);
    }
}

void GlslWriter::writeFooter()
{
    // When x is the only lane written, its value is spread to the other three so that they are not
    // left undefined.
    if (m_outputMask == 1)
        put("ocolor0.yzw=ocolor0.xxx;");
    put("\n}\n");
    // Taken before the padding, so it counts the text without its terminating zero. For Vulkan it
    // includes the three words in front of the text.
    const uint32_t length = static_cast<uint32_t>(m_bytes.size()) - 32;
    do
        m_bytes.push_back(0);
    while (m_bytes.size() % 4 != 0);
    uint8_t digest[16];
    // Covers everything from byte 32, padding included. The digest and the length lie before that,
    // so patching them does not affect the checksum.
    containerChecksum(digest, m_bytes.data() + 32, static_cast<uint32_t>(m_bytes.size()) - 32);
    std::memcpy(m_bytes.data() + 12, digest, 16);
    std::memcpy(m_bytes.data() + 28, &length, 4);
}

// --- statements ----------------------------------------------------------------------------

void GlslWriter::putDestination(const Operation& op, uint32_t valueClass)
{
    // The name depends on the class as well as on the register, so the class given here must be
    // the one declareLocals used for this operation.
    putName(glslClassLetter[valueClass], op.destRegister);
    putLetters(0, op.width);
    putChar('=');
}

void GlslWriter::putLaneSwizzle(uint32_t lane, uint32_t swizzle, uint32_t count)
{
    // Shifts the swizzle so that reading begins at the given lane. The ones above 0xE4 make lanes
    // past the end stay at w: lane 1 gives y, z, w, w. With lane 2, the identity swizzle and count
    // 2, the text is .zw.
    const uint32_t lanes = 0xFFE4u >> (2 * lane);
    putChar('.');
    for (uint32_t j = 0; j < count; ++j)
        putChar(glslLanes[glslLane(lanes, glslLane(swizzle, j))]);
}

void GlslWriter::readUniform(uint32_t number, uint32_t declaredClass, uint32_t declaredCount, uint32_t lane,
                             uint32_t swizzle, uint32_t valueClass, uint32_t count)
{
    // A scalar uniform read as a vector is widened.
    const bool widen = declaredCount == 1 && count > 1;
    // The conversion then works on the single component, and the vector constructor goes around
    // the converted value, as in vec3(uintBitsToFloat(u0004)).
    const uint32_t readCount = widen ? 1 : count;
    if (widen) {
        putType(valueClass, count);
        putChar('(');
    }
    converted(declaredClass, valueClass, readCount, [&] {
        putName('u', number);
        // A scalar is written without a swizzle, which GLSL 3.30 does not allow on scalars.
        if (declaredCount >= 2)
            putLaneSwizzle(lane, swizzle, readCount);
    });
    if (widen)
        putChar(')');
}

void GlslWriter::writeLoad(const Operation& load, uint32_t valueClass, uint32_t count, uint32_t swizzle)
{
    const uint32_t packed = load.immediate;
    // Slots are packed as column * 4 + lane: 14 is column 3, lane 2. Constants, parameters and
    // generator constants read the immediate in their own way.
    const uint32_t column = packed >> 2;
    const uint32_t lane = packed & 3;
    uint32_t values[4];
    switch (static_cast<MemoryKind>(load.memoryKind())) {
    case MemoryKind::MemBuiltinConstant:
    case MemoryKind::MemConstantPool: {
        const uint32_t* row = load.memoryKind() == uint32_t(MemoryKind::MemBuiltinConstant)
                                  ? builtinConstantRow(packed)
                                  : m_unit.constants.at(packed).lanes.data();
        // The swizzle is applied to the numbers here, so the literal needs none in the text.
        for (uint32_t j = 0; j < 4; ++j)
            values[j] = row[glslLane(swizzle, j)];
        putLiteral(valueClass, count, values);
        return;
    }
    case MemoryKind::MemInput:
        if (column == glslPixelColumn) {
            // uv1 has two components, so lanes beyond y have no counterpart in it.
            converted(glslFloat, valueClass, count, [&] {
                put("uv1");
                putLaneSwizzle(lane, swizzle, count);
            });
            return;
        } else {
            const SlotCell& c = cell(0, column);
            readUniform(m_base[0] + uint32_t(c.sequence), cellClass(c), cellCount(c), lane, swizzle, valueClass, count);
            return;
        }
    case MemoryKind::MemParameter: {
        const auto [entry, position] = m_slots.findKey(load.immediate);
        if (!entry)
            throw std::logic_error("GLSL: parameter " + std::to_string(load.immediate) + " is not in the binding list");
        // The immediate is used up by the key, so the lane inside the parameter is kept in the
        // flags.
        const uint32_t parameterLane = (load.flags >> RecordFlag::ParameterLaneShift) & 3;
        const uint32_t declaredClass = entry->valueClass >= 1 && entry->valueClass <= 3 ? entry->valueClass : glslFloat;
        const uint32_t declaredCount = entry->componentCount >= 1 && entry->componentCount <= 4 ? entry->componentCount : 1;
        readUniform(m_base[1] + position, declaredClass, declaredCount, parameterLane, swizzle, valueClass, count);
        return;
    }
    case MemoryKind::MemTable7: {
        const SlotCell& c = cell(1, column);
        readUniform(m_base[2] + uint32_t(c.sequence), cellClass(c), cellCount(c), lane, swizzle, valueClass, count);
        return;
    }
    case MemoryKind::MemTable8:
    case MemoryKind::MemTable9: {
        if (!isVariable(load)) {
            // A cell of row 2 without the written flag keeps its value for the whole shader and is
            // read from its uniform.
            const SlotCell& c = cell(2, column);
            readUniform(m_base[3] + uint32_t(c.sequence), cellClass(c), cellCount(c), lane, swizzle, valueClass, count);
            return;
        }
        const uint32_t number = variableNumber(load);
        const uint32_t declaredClass = m_variableClass.at(number - m_registers);
        if (declaredClass == 0) { // never stored: reads as zero
            // Four components are written even for a scalar read, because the swizzle behind them
            // may name a lane up to w.
            putZero(valueClass, 4);
            putLaneSwizzle(lane, swizzle, count);
            return;
        }
        converted(declaredClass, valueClass, count, [&] {
            putName(glslClassLetter[declaredClass], number);
            putLaneSwizzle(lane, swizzle, count);
        });
        return;
    }
    case MemoryKind::MemSeed:
        converted(glslUint, valueClass, count, [&] {
            // The seed is one word, so a vector read repeats it in its lanes, and the lane and
            // swizzle arguments play no part.
            if (count > 1)
                putType(glslUint, count);
            put("(useed)");
        });
        return;
    case MemoryKind::MemGeneratorConstant: {
        // One word of the pair, not a structured binding: the lambda captures it.
        const auto constants = generatorConstants(packed / 2);
        // The immediate numbers single words and two of them form a pair: 5 is the second word of
        // pair 2.
        const auto word = packed % 2 ? constants.second : constants.first;
        converted(glslUint, valueClass, count, [&] {
            if (count > 1)
                putType(glslUint, count);
            putChar('(');
            putHexLiteral(word);
            putChar(')');
        });
        return;
    }
    default:
        throw std::logic_error("GLSL: load of memory kind " + std::to_string(load.memoryKind()));
    }
}

// Writes operand k of an operation as an expression of the wanted class. Folded producers have no
// statement of their own, so the chain is followed until it ends in a literal, a load or a
// register, and the lanes of shuffles on the way are merged into one swizzle.
void GlslWriter::writeOperand(const Operation& op, uint32_t k, uint32_t valueClass, uint32_t count, uint32_t swizzle)
{
    // A count of 0 stands for the operation's width. Callers pass a number when an operand is
    // narrower than the result, such as the two coordinates of a fetch.
    if (count == 0)
        count = op.width;
    const Operation* current = &op;
    uint32_t position = k;
    // The folded flag sits on the reader, one bit per operand, so it is tested on the current
    // reader and not on the producer.
    while (current->flags & (RecordFlag::Folded0 << position)) {
        const Operation& source = m_ops.at(current->operand[position]);
        switch (source.code()) {
        case OpCode::Zero:
            putZero(valueClass, count);
            return;
        case OpCode::AllOnes: {
            static constexpr uint32_t ones[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
            putLiteral(valueClass, count, ones);
            return;
        }
        case OpCode::Load:
            writeLoad(source, valueClass, count, swizzle);
            return;
        default: { // a shuffle: its lanes picked by ours
            uint32_t composed = 0;
            // Our lane j takes the shuffle's lane at the position our swizzle names. With 0x55
            // (yyyy) over a shuffle of 0x1B (wzyx), lane y of the shuffle is z, so the result is
            // 0xAA.
            for (uint32_t j = 0; j < 4; ++j)
                composed |= glslLane(source.immediate, glslLane(swizzle, j)) << (2 * j);
            swizzle = composed;
            current = &source;
            // A shuffle reads its source as operand 0, so the search goes on from there.
            position = 0;
        }
        }
    }
    const uint32_t producer = current->operand[position];
    const uint32_t producerClass = m_classOf.at(producer) ? m_classOf[producer] : valueClass;
    // The register comes from the last reader in the chain. After folded shuffles that is the
    // innermost shuffle, not the operation being written.
    const uint32_t reg = current->sourceRegister[position];
    converted(producerClass, valueClass, count, [&] {
        putName(glslClassLetter[producerClass], reg);
        putSwizzle(swizzle, count);
    });
}

void GlslWriter::writeStore(const Operation& op)
{
    const uint32_t n = op.width;
    const uint32_t lane = op.immediate & 3;
    uint32_t valueClass = glslFloat;
    switch (static_cast<MemoryKind>(op.memoryKind())) {
    case MemoryKind::MemOutput:
        put("ocolor0");
        // Two lanes from lane 1 give 3 << 1 = 6, the bits of y and z.
        m_outputMask |= ((1u << n) - 1) << lane;
        break;
    case MemoryKind::MemTable8:
    case MemoryKind::MemTable9:
        if (isVariable(op)) {
            const uint32_t number = variableNumber(op);
            // The variable's class wins over the class of the value, which writeOperand converts
            // below.
            valueClass = m_variableClass.at(number - m_registers);
            putName(glslClassLetter[valueClass], number);
            break;
        }
        [[fallthrough]];
    default:
        // Graph variables (class 1) and the seed live in the engine's memory, which a
        // fragment shader cannot write.
        throw GlslUnsupported("a GLSL shader cannot write memory of kind " + std::to_string(op.memoryKind()) +
                              " (graph variables or the seed)");
    }
    putLetters(lane, n);
    putChar('=');
    writeOperand(op, 0, valueClass, n);
}

void GlslWriter::writeSelect(const Operation& op)
{
    const uint32_t n = op.width;
    // The index comes from the address, so op has to be an element of m_ops.
    const uint32_t c = m_classOf[&op - m_ops.data()];
    putDestination(op, c);
    if (n == 1) {
        writeOperand(op, 0, glslBool);
        putChar('?');
        writeOperand(op, 1, c);
        putChar(':');
        writeOperand(op, 2, c);
        return;
    }
    if (c == glslFloat) {
        // mix with a boolean selector picks lanes exactly (a float weight would turn inf x 0 into NaN).
        put("mix(");
        // mix returns its second argument where the selector is true, so operand 2 goes first and
        // operand 1 second.
        writeOperand(op, 2, glslFloat);
        putChar(',');
        writeOperand(op, 1, glslFloat);
        putChar(',');
        writeOperand(op, 0, glslBool);
        putChar(')');
        return;
    }
    // Integer lanes by arithmetic; boolean lanes through it as masks.
    const auto body = [&] {
        // The selector becomes 1 or 0, giving s * (a - b) + b. Unsigned arithmetic wraps, so a
        // smaller a is no problem: for a = 3 and b = 5 the difference is 0xFFFFFFFE, and adding 5
        // gives 3 again. GLSL 3.30 has mix with a boolean selector for floats only.
        putType(glslUint, n);
        putChar('(');
        writeOperand(op, 0, glslBool);
        put(")*(");
        writeOperand(op, 1, glslUint);
        putChar('-');
        writeOperand(op, 2, glslUint);
        put(")+");
        writeOperand(op, 2, glslUint);
    };
    if (c == glslUint) {
        body();
    } else {
        // The operands were read as masks, so a selected lane is 0 or all ones and compares
        // cleanly with zero.
        put("notEqual(");
        body();
        putChar(',');
        putType(glslUint, n);
        put("(0u))");
    }
}

void GlslWriter::writeBitwise(const Operation& op)
{
    const uint32_t n = op.width;
    const uint32_t c = m_classOf[&op - m_ops.data()];
    putDestination(op, c);
    // Boolean vectors have no operators: their lanes go through unsigned masks.
    const bool vectorBool = c == glslBool && n > 1;
    const uint32_t operandClass = vectorBool ? glslUint : c;
    if (vectorBool)
        put("notEqual(");
    // Only scalar booleans use &&, || and !. Integers and the masks of boolean vectors share the
    // bit operators.
    const bool logical = c == glslBool && n == 1;
    switch (op.code()) {
    case OpCode::And:
    case OpCode::Or:
        writeOperand(op, 0, operandClass);
        put(op.code() == OpCode::And ? (logical ? "&&" : "&") : (logical ? "||" : "|"));
        writeOperand(op, 1, operandClass);
        break;
    case OpCode::AndNot:
        // Operand 0 is the one inverted: (~a)&b.
        put(logical ? "(!" : "(~");
        writeOperand(op, 0, operandClass);
        put(logical ? ")&&" : ")&");
        writeOperand(op, 1, operandClass);
        break;
    case OpCode::Xor:
        if (logical) {
            // GLSL has ^^ for this, but the text spells it as (a||b)&&!(a&&b), so both operands
            // are written twice.
            putChar('(');
            writeOperand(op, 0, glslBool);
            put("||");
            writeOperand(op, 1, glslBool);
            put(")&&!(");
            writeOperand(op, 0, glslBool);
            put("&&");
            writeOperand(op, 1, glslBool);
            putChar(')');
        } else {
            writeOperand(op, 0, glslUint);
            putChar('^');
            writeOperand(op, 1, glslUint);
        }
        break;
    default: // Not
        putChar(logical ? '!' : '~');
        writeOperand(op, 0, operandClass);
        break;
    }
    if (vectorBool) {
        putChar(',');
        putType(glslUint, n);
        put("(0u))");
    }
}

void GlslWriter::writeCompare(const Operation& op, uint32_t operandClass)
{
    static constexpr const char* operators[] = {"==", "!=", "<", "<=", ">=", ">"};
    static constexpr const char* functions[] = {"equal(", "notEqual(", "lessThan(", "lessThanEqual(",
                                                "greaterThanEqual(", "greaterThan("};
    // The two tables follow the order of the codes from CmpEq to CmpGt, which must stay
    // consecutive in that order. ICmpEq lies outside that run and is mapped to equality by hand.
    const uint32_t which = op.code() == OpCode::ICmpEq ? 0 : op.opcode - uint32_t(OpCode::CmpEq);
    putDestination(op, glslBool);
    if (op.width > 1) { // vectors compare lane by lane through the functions
        put(functions[which]);
        writeOperand(op, 0, operandClass);
        putChar(',');
        writeOperand(op, 1, operandClass);
        putChar(')');
        return;
    }
    writeOperand(op, 0, operandClass);
    put(operators[which]);
    writeOperand(op, 1, operandClass);
}

void GlslWriter::writeFetch(const Operation& op)
{
    const uint32_t s = op.immediate;
    const uint32_t w = s < m_samplers.size() ? m_samplers[s] : 0;
    putDestination(op, glslFloat);
    // Either way two parentheses are open after this, plus the one of texture(, so the closing
    // text at the end fits both forms. The dot product with g is spread over four lanes; without
    // it the texel is used as it is. Both are vec4 values, so the operation has to be four lanes
    // wide.
    if (w & glslSamplerDot) {
        put("vec4(dot(");
        putName('g', s);
        putChar(',');
    } else {
        put("((");
    }
    put("texture(");
    putName('s', s);
    putChar(',');
    // Snapping computes z.zw * (floor(uv * z.xy) + 0.5). With z = (4, 4, 0.25, 0.25), 0.3 becomes
    // floor(1.2) + 0.5 = 1.5, times 0.25 = 0.375.
    const bool snap = !(op.flags & glslFetchNoSnap) && glslAll(w, glslSamplerSnap);
    if (snap) {
        putName('z', s);
        put(".zw*(floor(");
    }
    if ((op.flags & glslFetchClamp) && glslAll(w, glslSamplerClamp)) {
        // Limits the coordinate to z.zw * 0.5 from either edge: with z.zw = 0.25 that is 0.125 to
        // 0.875. When both apply, this stands inside the floor, so the coordinate is clamped first
        // and snapped afterwards.
        put("clamp(");
        writeOperand(op, 0, glslFloat, 2);
        putChar(',');
        putName('z', s);
        put(".zw*vec2(0.5,0.5),vec2(1.0,1.0)-");
        putName('z', s);
        put(".zw*vec2(0.5,0.5))");
    } else {
        writeOperand(op, 0, glslFloat, 2);
    }
    if (snap) {
        putChar('*');
        putName('z', s);
        put(".xy)+vec2(0.5))");
    }
    put(")))");
}

// Writes one statement. Cases that leave through break get the semicolon at the end; the two loop
// brackets return early because they need none.
void GlslWriter::emit(const Operation& op)
{
    const uint32_t n = op.width;
    const uint32_t c = m_classOf[&op - m_ops.data()];
    switch (op.code()) {
    case OpCode::Load:
        putDestination(op, c);
        writeLoad(op, c, n, glslIdentitySwizzle);
        break;
    case OpCode::Store:
        writeStore(op);
        break;
    case OpCode::UnpackLo32: {
        putDestination(op, c);
        putType(c, n);
        putChar('(');
        // The low half of both operands is joined: one lane from each for results up to two lanes,
        // otherwise two.
        const uint32_t half = n <= 2 ? 1 : 2;
        writeOperand(op, 0, c, half);
        putChar(',');
        writeOperand(op, 1, c, half);
        putChar(')');
        if (n > 2)
            putSwizzle(0xD8, n);
        break;
    }
    case OpCode::ShlImm:
    case OpCode::ShrImm:
        putDestination(op, glslUint);
        writeOperand(op, 0, glslUint);
        put(op.code() == OpCode::ShlImm ? "<<" : ">>");
        // The shift count gets the same number of lanes as the value. As the value is unsigned, >>
        // fills with zeros.
        if (n > 1)
            putType(glslUint, n);
        putChar('(');
        putHexLiteral(op.immediate);
        putChar(')');
        break;
    case OpCode::And:
    case OpCode::AndNot:
    case OpCode::Or:
    case OpCode::Xor:
    case OpCode::Not:
        writeBitwise(op);
        break;
    case OpCode::Select:
        writeSelect(op);
        break;
    case OpCode::IntToFloat: // the lanes are signed integers
        putDestination(op, glslFloat);
        putType(glslFloat, n);
        putChar('(');
        // Going through a signed type gives the bits their sign: 0xFFFFFFFF becomes -1.0 and not
        // 4294967295.0.
        put(n > 1 ? "ivec" : "int");
        if (n > 1)
            putChar(char('0' + n));
        putChar('(');
        writeOperand(op, 0, glslUint);
        put("))");
        break;
    case OpCode::FloatToInt: // toward zero, signed
        putDestination(op, glslUint);
        putType(glslUint, n);
        putChar('(');
        // Converting a negative float straight to unsigned is undefined in GLSL. Through the
        // signed type, -1.5 becomes -1 and then 0xFFFFFFFF.
        put(n > 1 ? "ivec" : "int");
        if (n > 1)
            putChar(char('0' + n));
        putChar('(');
        writeOperand(op, 0, glslFloat);
        put("))");
        break;
    case OpCode::AsInt:
        putDestination(op, glslUint);
        put("floatBitsToUint(");
        writeOperand(op, 0, glslFloat);
        putChar(')');
        break;
    case OpCode::AsFloat:
        putDestination(op, glslFloat);
        put("uintBitsToFloat(");
        writeOperand(op, 0, glslUint);
        putChar(')');
        break;
    case OpCode::Sample:
        writeFetch(op);
        break;
    case OpCode::LoopBegin:
        put("while(true) {\n");
        return;
    case OpCode::LoopEnd:
        put("}\n");
        return;
    case OpCode::BreakIfNonZero:
        put("if(");
        // One lane is asked for whatever the operation's width is, since if takes a single
        // boolean.
        writeOperand(op, 0, glslBool, 1);
        put(") break");
        break;
    default:
        writeArithmetic(op);
        break;
    }
    put(";\n");
}

void GlslWriter::writeArithmetic(const Operation& op)
{
    const uint32_t n = op.width;
    const auto unaryCall = [&](const char* name) {
        putDestination(op, glslFloat);
        put(name);
        putChar('(');
        writeOperand(op, 0, glslFloat);
        putChar(')');
    };
    // Operands and result share the given class, so integer sums wrap modulo 2^32 as unsigned
    // values.
    const auto binaryInfix = [&](uint32_t valueClass, const char* symbol) {
        putDestination(op, valueClass);
        writeOperand(op, 0, valueClass);
        put(symbol);
        writeOperand(op, 1, valueClass);
    };
    // Unlike in unaryCall, the name passed in already brings its opening parenthesis.
    const auto binaryCall = [&](const char* name) {
        putDestination(op, glslFloat);
        put(name);
        writeOperand(op, 0, glslFloat);
        putChar(',');
        writeOperand(op, 1, glslFloat);
        putChar(')');
    };
    switch (op.code()) {
    case OpCode::Add:
        binaryInfix(glslFloat, "+");
        break;
    case OpCode::Sub:
        binaryInfix(glslFloat, "-");
        break;
    case OpCode::Mul:
        binaryInfix(glslFloat, "*");
        break;
    case OpCode::Div:
        binaryInfix(glslFloat, "/");
        break;
    case OpCode::Ln:
        unaryCall("log");
        break;
    case OpCode::Log2:
        unaryCall("log2");
        break;
    case OpCode::Exp2:
        unaryCall("exp2");
        break;
    case OpCode::Sin:
        unaryCall("sin");
        break;
    case OpCode::Cos:
        unaryCall("cos");
        break;
    case OpCode::Atan2: // operand 1 over operand 0: atan(y, x)
        putDestination(op, glslFloat);
        put("atan(");
        writeOperand(op, 1, glslFloat);
        putChar(',');
        writeOperand(op, 0, glslFloat);
        putChar(')');
        break;
    case OpCode::Abs:
        unaryCall("abs");
        break;
    case OpCode::Neg:
        putDestination(op, glslFloat);
        put("-(");
        writeOperand(op, 0, glslFloat);
        putChar(')');
        break;
    case OpCode::IAdd:
        binaryInfix(glslUint, "+");
        break;
    case OpCode::ISub:
        binaryInfix(glslUint, "-");
        break;
    case OpCode::IMul:
        binaryInfix(glslUint, "*");
        break;
    case OpCode::CmpEq:
    case OpCode::CmpNe:
    case OpCode::CmpLt:
    case OpCode::CmpLe:
    case OpCode::CmpGe:
    case OpCode::CmpGt:
        writeCompare(op, glslFloat);
        break;
    case OpCode::ICmpEq:
        writeCompare(op, glslUint);
        break;
    case OpCode::Ceil:
        unaryCall("ceil");
        break;
    case OpCode::Floor:
        unaryCall("floor");
        break;
    case OpCode::RoundEven:
        putDestination(op, glslFloat);
        put("floor(");
        writeOperand(op, 0, glslFloat);
        putChar('+');
        if (n > 1)
            putType(glslFloat, n);
        put("(0.5))");
        break;
    case OpCode::Trunc:
        unaryCall("trunc");
        break;
    case OpCode::Rsqrt:
        unaryCall("inversesqrt");
        break;
    case OpCode::Min:
        binaryCall("min(");
        break;
    case OpCode::Max:
        binaryCall("max(");
        break;
    case OpCode::Sqrt:
        unaryCall("sqrt");
        break;
    default:
        // Reached by any code that neither this switch nor emit handles, so a new operation has to
        // be added to one of them.
        throw std::logic_error("GLSL: operation code " + std::to_string(op.opcode) + " has no statement");
    }
}

void GlslWriter::write(PieceWriter& out)
{
    // Comes first because writeHeader already declares the locals, and their types and names
    // depend on the classes.
    classifyValues();
    // Only an estimate to save reallocations; the vector grows if the text turns out longer.
    m_bytes.reserve(296 + 79 * m_samplers.size() + 21 * m_uniforms + 64 * m_ops.size());
    writeHeader();
    for (const Operation& op : m_ops)
        if (!(op.flags & RecordFlag::NoCode))
            emit(op);
    // Has to follow the last statement: it needs the full output mask, closes main and takes the
    // checksum of the finished text.
    writeFooter();
    // The slot map holds one word per uniform.
    out.reserve(m_bytes.size() + 4 * (uint64_t(m_uniforms) + m_samplers.size()));
    out.putBytes(m_bytes.data(), m_bytes.size());
    // Behind the checksummed text come the slot map and one word per sampler, which neither the
    // length nor the digest covers.
    m_unit.slots.writeSlotMap(out);
    for (uint32_t w : m_samplers)
        out.put32((w >> 1) & 0x1F);
}

} // namespace

void writeGlslBlob(const ShaderTarget& target, CompileUnit& unit, uint32_t registerCount, uint32_t usageFlags,
                   PieceWriter& out)
{
    // Must run before the constants are cut back, because loads from the constant pool read
    // unit.constants while the text is written.
    GlslWriter(target, unit, registerCount, usageFlags).write(out);
    // The text holds the function's constants; the link's pool does not.
    unit.constants.resize(unit.entriesAtReset);
    unit.registerPool.clear();
}

} // namespace Dyx::Linker::Detail::DynCl
