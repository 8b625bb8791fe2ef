// The D3D1x backend: the container checksum, the blob with its DXBC container (fixed chunks,
// declarations, patched sizes), operand folding and instruction choice, the shader register
// allocation, the values compiled functions compute (run by a small interpreter of the
// instructions), and validation of the containers by vkd3d-compiler (Debian package
// vkd3d-compiler).
#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/shaders/ContainerChecksum.h"
#include "linker/dyncl/shaders/DxbcEmitter.h"
#include "linker/dyncl/OperationSet.h"
#include "linker/dyncl/shaders/ShaderRegisterAllocator.h"
#include "linker/output/ByteBuffer.h"
#include "linker/output/OutputBuffer.h"
#include "linker/output/Piece.h"
#include "linker/output/PieceWriter.h"
#include "tests/linker/support/DxbcInterpreter.h"
#include "tests/linker/support/FunctionBlockBuilder.h"
#include "tests/linker/support/FunctionBlocks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {
namespace {

using LinkerTest::FunctionBlockBuilder;

using namespace LinkerTest::FunctionBlocks;

uint32_t asBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

float asFloatBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

std::vector<uint8_t> patternBytes(uint32_t n)
{
    std::vector<uint8_t> data(n);
    for (uint32_t i = 0; i < n; ++i)
        data[i] = uint8_t(i * 31 + 7);
    return data;
}

std::string hex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Reference digests from an independent implementation of the block function (checked
// against a standard MD5) with the container's tail.
TEST(ContainerChecksum, TailCasesMatchReferenceDigests)
{
    struct Vector {
        uint32_t n;
        const char* digest;
    };
    for (const Vector& v : {Vector{0, "140d60f6b775e2ba4e4abed401b2e9a1"}, {55, "6f1fd0a7d12099693fc16d6c45c28f64"},
                            {56, "20ec0f395e3a535afa0ec7ff65c2a16c"}, {64, "1d75e7085da262ff1baaf8a651673d6b"},
                            {200, "ff9f83c1f0aa74184b3aa68a531a43e1"}}) {
        const std::vector<uint8_t> data = patternBytes(v.n);
        uint8_t out[16];
        containerChecksum(out, data.data(), v.n);
        EXPECT_EQ(hex(out, 16), v.digest) << "n = " << v.n;
    }
}

// A D3D1x blob of one compilation, with its words.
struct D3D1xBlob {
    std::vector<uint8_t> bytes;

    uint32_t word(size_t offset) const
    {
        uint32_t w;
        std::memcpy(&w, bytes.data() + offset, 4);
        return w;
    }
    uint32_t containerSize() const { return word(8); }
    std::vector<uint8_t> container() const
    {
        return std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 12 + containerSize());
    }
    // The instruction tokens after the declarations' start (SHDR data from its third word).
    std::vector<uint32_t> shaderTokens() const
    {
        std::vector<uint32_t> tokens;
        for (size_t at = 176; at < 12 + containerSize(); at += 4)
            tokens.push_back(word(at));
        return tokens;
    }
};

// Each instruction of a token stream: its opcode and tokens.
struct DxbcInstruction {
    uint32_t opcode;
    std::vector<uint32_t> tokens;
};

std::vector<DxbcInstruction> instructions(const std::vector<uint32_t>& tokens)
{
    std::vector<DxbcInstruction> list;
    for (size_t at = 0; at < tokens.size();) {
        const uint32_t length = (tokens[at] >> 24) & 0x7F;
        if (length == 0 || at + length > tokens.size()) {
            ADD_FAILURE() << "instruction length " << length << " at token " << at;
            break;
        }
        list.push_back({tokens[at] & 0x7FF, std::vector<uint32_t>(tokens.begin() + at, tokens.begin() + at + length)});
        at += length;
    }
    return list;
}

class D3D1xFixture
{
public:
    CompileUnit unit;
    ShaderTarget target{11, 0};
    Compiler<BackendD3D1x> compiler{unit, ContextPair{}, 1, target};

    D3D1xBlob generate()
    {
        ByteBuffer backing;
        OutputBuffer store(backing);
        Piece piece(16);
        PieceWriter writer;
        writer.open(piece, store);
        compiler.generateCode(writer);
        writer.close();
        D3D1xBlob blob;
        blob.bytes.assign(piece.data(), piece.data() + piece.length);
        return blob;
    }

    D3D1xBlob compile(FunctionBlockBuilder& block, const TextureView& textures = {})
    {
        const auto reader = block.read();
        compiler.setTextures(textures);
        compiler.compileFunction(reader, purposePixel, 0);
        return generate();
    }
};

// The container's integrity: sizes, chunk layout and checksum agree with its bytes.
void expectSoundContainer(const D3D1xBlob& blob)
{
    ASSERT_GE(blob.bytes.size(), 180u);
    const uint32_t size = blob.containerSize();
    ASSERT_LE(12 + size, blob.bytes.size());
    EXPECT_EQ(blob.word(36), size) << "container size word";
    EXPECT_EQ(blob.word(164), size - 156) << "SHDR data size";
    EXPECT_EQ(blob.word(172), (size - 156) / 4) << "length token";
    EXPECT_EQ(blob.word(12 + size - 4), 0x0100003Eu) << "ret ends the shader";
    uint8_t checksum[16];
    containerChecksum(checksum, blob.bytes.data() + 32, size - 20);
    EXPECT_EQ(0, std::memcmp(checksum, blob.bytes.data() + 16, 16)) << "checksum over container bytes 20 on";
}

// The words of the container up to the declarations, as a Direct3D engine reads them.
TEST(DxbcBlob, FixedChunksOfAConstantFunction)
{
    D3D1xFixture f;
    FunctionBlockBuilder block;
    block.floatConstant(0.75f);
    const D3D1xBlob blob = f.compile(block);
    expectSoundContainer(blob);

    // Blob header: no sampling, no seed, no cb0 register, the container's 224 bytes. The
    // container after its checksum, word for word; no dcl_temps: the constant is folded into
    // the store, which writes o0.x from an immediate read with four lanes.
    const uint32_t v = asBits(0.75f);
    const std::vector<uint32_t> golden = {
        0, 0, 224, 0x43425844, // "DXBC"; the checksum words follow
    };
    const std::vector<uint32_t> afterChecksum = {
        1, 224, 3, 44, 96, 148,
        // ISGN: one element "TEXCOORD", float, register 0, mask xy
        0x4E475349, 44, 1, 8, 32, 0, 0, 3, 0, 0x00000003, 0x43584554, 0x44524F4F, 0xABABAB00,
        // OSGN: one element "SV_Target", float, register 0, mask xyzw
        0x4E47534F, 44, 1, 8, 32, 0, 0, 3, 0, 0x0000000F, 0x545F5653, 0x65677261, 0xABAB0074,
        // SHDR: 68 bytes, pixel shader 4.0, 17 tokens: dcl_input_ps linear v0.xy, dcl_output o0.xyzw,
        0x52444853, 68, 0x00000040, 17, 0x03001062, 0x00101032, 0, 0x03000065, 0x001020F2, 0,
        // mov o0.x, l(0.75, 0.75, 0.75, 0.75); ret
        0x08000036, 0x00102012, 0, 0x00004002, v, v, v, v, 0x0100003E};
    ASSERT_EQ(blob.bytes.size(), 12 + 224u) << "no slot map";
    for (size_t i = 0; i < golden.size(); ++i)
        EXPECT_EQ(blob.word(4 * i), golden[i]) << "blob word " << i;
    for (size_t i = 0; i < afterChecksum.size(); ++i)
        EXPECT_EQ(blob.word(32 + 4 * i), afterChecksum[i]) << "container word " << 5 + i;
}

// Declarations follow what the function uses: cb0 for inputs and parameters, temporaries,
// one sampler per sampling configuration in the order of the usage bits, the textures.
TEST(DxbcBlob, DeclarationsFollowTheFunctionsUse)
{
    D3D1xFixture f;
    // Two samplings of texture 0: nearest tiled (configuration 0) and nearest clamped
    // (configuration 2); their sum times function input 1 plus parameter 0x77.
    FunctionBlockBuilder block;
    block.row(KInput, Float2, {8})                          // 0: texture coordinate
        .row(KSample1, Float, {0, 0, 0})                    // 1
        .row(KSample1, Float, {0, 0, 2})                    // 2: clamped
        .row(KAdd, Float, {1, 2})                           // 3
        .row(KInput, Float, {1})                            // 4
        .row(KMul, Float, {3, 4})                           // 5
        .row(KParameter, Float, {}, {0x77})                 // 6
        .row(KAdd, Float, {5, 6});                          // 7
    const uint32_t gray[] = {0};
    const D3D1xBlob blob = f.compile(block, TextureView{1, gray});
    expectSoundContainer(blob);

    EXPECT_EQ(blob.word(0), 0x5u) << "configurations 0 and 2";
    EXPECT_EQ(blob.word(4), 2u) << "input 1 and the parameter in cb0";
    const std::vector<uint32_t> tokens = blob.shaderTokens();
    const std::vector<DxbcInstruction> list = instructions(tokens);
    ASSERT_GE(list.size(), 6u);
    EXPECT_EQ(list[2].tokens, (std::vector<uint32_t>{0x04000059, 0x00208E46, 0, 2})) << "dcl_constantbuffer cb0[2]";
    EXPECT_EQ(list[3].opcode, 0x68u) << "dcl_temps";
    EXPECT_EQ(list[4].tokens, (std::vector<uint32_t>{0x0300005A, 0x00106000, 0}));
    EXPECT_EQ(list[5].tokens, (std::vector<uint32_t>{0x0300005A, 0x00106000, 1}));
    EXPECT_EQ(list[6].tokens, (std::vector<uint32_t>{0x04001858, 0x00107000, 0, 0x00005555}));
    std::vector<uint32_t> samplers;
    for (const DxbcInstruction& i : list)
        if (i.opcode == 0x45)
            samplers.push_back(i.tokens.back());
    EXPECT_EQ(samplers, (std::vector<uint32_t>{0, 1})) << "the clamped sampling names s1";
    // The slot map follows the container: input 1 (column 1, one component, read) and the
    // parameter (one float).
    const size_t map = 12 + blob.containerSize();
    ASSERT_EQ(blob.bytes.size(), map + 8);
    EXPECT_EQ(blob.word(map), 0x01010001u);
    EXPECT_EQ(blob.word(map + 4) >> 16, 0x0101u);
}

// What each operation record becomes: the folding rules of operands and the comparisons,
// whose D3D instructions are false on NaN (the SSE backend's CmpGe and CmpLt are true).
TEST(DxbcOperands, FoldingAndComparisons)
{
    struct Emitted {
        std::vector<DxbcInstruction> list;
    };
    const auto emitted = [](auto build) {
        D3D1xFixture f;
        CompilerBase& c = f.compiler;
        build(c);
        const D3D1xBlob blob = f.generate();
        expectSoundContainer(blob);
        std::vector<DxbcInstruction> list;
        for (DxbcInstruction& i : instructions(blob.shaderTokens()))
            if (i.opcode < 0x58) // skip the declarations
                list.push_back(std::move(i));
        return list;
    };
    const auto input = [](CompilerBase& c, uint32_t index) {
        return c.loadSlot(1, MemoryKind::MemTable9, packSlot(index, 0));
    };
    const auto claim = [](CompilerBase& c, uint32_t index) { c.unit().slots.claim(3, index, 1, 0, 1); };

    // Sub of an immediate flips its sign bits; Sub of Neg(x) reads x without modifier.
    auto list = emitted([&](CompilerBase& c) {
        claim(c, 0);
        const uint32_t x = input(c, 0);
        const uint32_t d = c.appendOperation(OpCode::Sub, 1, x, c.splatConstant(asBits(2.0f), 1));
        const uint32_t e = c.appendOperation(OpCode::Sub, 1, d, c.appendOperation(OpCode::Neg, 1, x));
        c.storeSlot(1, MemoryKind::MemOutput, e, 0);
    });
    ASSERT_EQ(list.size(), 5u); // mov (load), add, add, mov o0, ret
    EXPECT_EQ(list[1].opcode, 0x00u);
    EXPECT_EQ(list[1].tokens.back(), asBits(-2.0f));
    EXPECT_EQ(list[1].tokens[list[1].tokens.size() - 2], 0x00004001u) << "width 1: a one-value immediate";
    EXPECT_EQ(list[2].opcode, 0x00u);
    EXPECT_EQ(list[2].tokens.size(), 7u) << "no modifier token: -(-x)";
    EXPECT_EQ(list[2].tokens[5] & 0x80000000u, 0u);

    // A Store to lane 2 of a width-2 value writes zw and reads xxxy; a Shuffle of a
    // Shuffle of a register is one swizzle on the reader.
    list = emitted([&](CompilerBase& c) {
        claim(c, 0);
        const uint32_t x = c.loadSlot(4, MemoryKind::MemTable9, packSlot(0, 0));
        const uint32_t s = c.appendOperation(OpCode::Shuffle, 4, c.appendOperation(OpCode::Shuffle, 4, x, noOperation,
                                                                                  noOperation, 0x1B),
                                             noOperation, noOperation, 0x39);
        const uint32_t sum = c.appendOperation(OpCode::Add, 2, s, s);
        c.storeSlot(2, MemoryKind::MemOutput, sum, 2);
    });
    ASSERT_EQ(list.size(), 4u);
    // 0x1B reverses (wzyx); 0x39 rotates: lane j reads (j + 1) & 3 of the reversed value.
    const uint32_t expectedSwizzle = dxbcComposeSwizzle(dxbcComposeSwizzle(0xE4, 0x1B), 0x39);
    EXPECT_EQ((list[1].tokens[3] >> 4) & 0xFF, expectedSwizzle);
    EXPECT_EQ(list[2].tokens[1], 0x001020C2u) << "o0.zw";
    EXPECT_EQ((list[2].tokens[3] >> 4) & 0xFF, 0x40u) << "xxxy";

    // A lane merge into the register of both its sources is one movc.
    list = emitted([&](CompilerBase& c) {
        claim(c, 0);
        const uint32_t x = c.loadSlot(2, MemoryKind::MemTable9, packSlot(0, 0));
        const uint32_t y = c.appendOperation(OpCode::Add, 2, x, x);
        const uint32_t merged = c.appendOperation(OpCode::UnpackLo32, 2, y, c.appendOperation(OpCode::Neg, 2, y));
        c.storeSlot(2, MemoryKind::MemOutput, merged, 0);
    });
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2].opcode, 0x37u) << "movc";

    // A code the pixel shader lacks (the translation never appends one) is refused by name.
    {
        D3D1xFixture f;
        CompilerBase& c = f.compiler;
        claim(c, 0);
        const uint32_t x = input(c, 0);
        c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(OpCode::ISub, 1, x, x), 0);
        try {
            f.generate();
            ADD_FAILURE() << "ISub emitted";
        } catch (const DxbcUnsupported& e) {
            EXPECT_NE(std::string(e.what()).find("ISub"), std::string::npos) << e.what();
        }
    }

    // CmpGe and CmpLt are ge and lt; CmpLe and CmpGt swap their operands into them.
    struct CompareCase {
        OpCode code;
        uint32_t opcode;
        bool swapped;
    };
    for (const CompareCase& k : {CompareCase{OpCode::CmpGe, 0x1D, false}, {OpCode::CmpLt, 0x31, false},
                                 {OpCode::CmpLe, 0x1D, true}, {OpCode::CmpGt, 0x31, true}}) {
        list = emitted([&](CompilerBase& c) {
            claim(c, 0);
            claim(c, 1);
            const uint32_t a = input(c, 0);
            const uint32_t b = input(c, 1);
            c.storeSlot(1, MemoryKind::MemOutput, c.appendOperation(k.code, 1, a, b), 0);
        });
        ASSERT_EQ(list.size(), 5u);
        const DxbcInstruction& compare = list[2];
        EXPECT_EQ(compare.opcode, k.opcode);
        // Operands: dest (token and index), then the two sources (register indices at 4 and 6).
        EXPECT_EQ(compare.tokens[4], k.swapped ? list[1].tokens[2] : list[0].tokens[2]);
        EXPECT_EQ(compare.tokens[6], k.swapped ? list[0].tokens[2] : list[1].tokens[2]);
    }
}

// The math of the function rows on D3D1x: the shader's own instructions where it has them
// (sine, cosine, logarithm, exponential, rounding), expansions where it lacks them (natural
// logarithm through Log2, arc tangent by its polynomial, and-not by a select).
TEST(D3D1xLowering, NativeFormsAndExpansions)
{
    struct LoweringCase {
        uint32_t kind;
        std::vector<OpCode> present;
        std::vector<OpCode> absent;
    };
    const LoweringCase cases[] = {
        {KLn, {OpCode::Log2, OpCode::Mul}, {OpCode::Ln, OpCode::ShrImm}},
        {KLog2, {OpCode::Log2}, {OpCode::Div}},
        {KExp2, {OpCode::Exp2}, {OpCode::ShlImm}},
        {KAbs, {OpCode::Abs}, {OpCode::AndNot}},
        {KFloor, {OpCode::Floor}, {OpCode::FloatToInt}},
        {KSin, {OpCode::Sin}, {OpCode::Trunc}},
        {KCos, {OpCode::Cos}, {OpCode::Trunc}},
        {KTan, {OpCode::Sin, OpCode::Cos, OpCode::Div}, {OpCode::Shuffle}},
        {KAtan2, {OpCode::CmpLt, OpCode::Div}, {OpCode::Atan2, OpCode::AndNot}},
    };
    for (const LoweringCase& c : cases) {
        D3D1xFixture f;
        FunctionBlockBuilder block;
        block.row(KInput, Float2, {1}).row(c.kind, Float, {0});
        const auto reader = block.read();
        f.compiler.compileFunction(reader, purposePixel, 0);
        std::set<OpCode> codes;
        for (const Operation& op : f.unit.operations)
            codes.insert(op.code());
        for (OpCode code : c.present)
            EXPECT_TRUE(codes.count(code)) << "kind " << c.kind << " lacks " << operationFacts(code).name;
        for (OpCode code : c.absent)
            EXPECT_FALSE(codes.count(code)) << "kind " << c.kind << " has " << operationFacts(code).name;
        expectSoundContainer(f.generate());
    }
}

// Shader register allocation: folded values keep their source's register alive, and a value
// from before a loop that the body reads last keeps its register for the next iteration.
TEST(ShaderRegisters, FoldedValuesAndLoopsKeepRegistersAlive)
{
    D3D1xFixture f;
    CompilerBase& c = f.compiler;
    const Operation* ops = nullptr;
    const uint32_t x = c.loadSlot(1, MemoryKind::MemTable9, packSlot(0, 0));
    const uint32_t negX = c.appendOperation(OpCode::Neg, 1, x);
    c.appendOperation(OpCode::LoopBegin, 1, noOperation, noOperation, noOperation, 0);
    const uint32_t y = c.appendOperation(OpCode::Add, 1, negX, negX); // last use of x, inside the body
    const uint32_t z = c.appendOperation(OpCode::Mul, 1, y, y);
    c.appendOperation(OpCode::BreakIfNonZero, 1, z);
    c.appendOperation(OpCode::LoopEnd, 1, noOperation, noOperation, noOperation, 0);
    const uint32_t after = c.appendOperation(OpCode::Add, 1, z, z);
    c.storeSlot(1, MemoryKind::MemOutput, after, 0);

    allocateShaderRegisters(f.unit, &BackendD3D1x::operationFlags);
    ops = f.unit.operations.data();
    EXPECT_TRUE(ops[negX].flags & RecordFlag::NoCode) << "Neg is a modifier of its readers";
    EXPECT_EQ(ops[y].sourceRegister[0], ops[x].destRegister);
    EXPECT_TRUE(ops[y].flags & (RecordFlag::Folded0 << 0));
    EXPECT_NE(ops[y].destRegister, ops[x].destRegister) << "x is read again in the next iteration";
    EXPECT_NE(ops[z].destRegister, ops[x].destRegister);
    EXPECT_EQ(ops[after].destRegister, ops[x].destRegister) << "released when the loop ends";
}

// What compiled functions compute, run by a small interpreter of the pixel shader's
// instructions: cb0 holds the function inputs, then the parameters; o0 the outputs.
TEST(DxbcExecution, CompiledFunctionsComputeTheirValues)
{
    const float x = 3.0f;
    const float y = -5.0f;
    const float x1 = 4.0f; // lane 1 of function input 1, read as a float2
    const std::vector<std::array<uint32_t, 4>> cb0 = {{asBits(x), asBits(x1), 0, 0}, {asBits(y), 0, 0, 0}};
    struct ExecutionCase {
        const char* name;
        FunctionBlockBuilder block;
        std::array<float, 4> expected;
        uint32_t lanes;
        float tolerance = 0; // 0: equal to the float
        std::vector<std::array<uint32_t, 4>> constants = {}; // cb0 of its own
        std::array<float, 2> texcoord = {0, 0};
    };
    std::vector<ExecutionCase> cases;
    {
        // -(x - 2) |y| / 4 + min(x, y)
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})                  // 0: x
            .row(KParameter, Float, {}, {0x42})    // 1: y
            .floatConstant(2.0f)                   // 2
            .row(KSub, Float, {0, 2})              // 3
            .row(KNegate, Float, {3})              // 4
            .row(KAbs, Float, {1})                 // 5
            .row(KMul, Float, {4, 5})              // 6
            .floatConstant(4.0f)                   // 7
            .row(KDiv, Float, {6, 7})              // 8
            .row(KMin, Float, {0, 1})              // 9
            .row(KAdd, Float, {8, 9});             // 10
        cases.push_back({"arithmetic", b, {-(x - 2) * std::fabs(y) / 4 + std::fmin(x, y)}, 1});
    }
    {
        // x > 0.5 ? x * 2 : y, then floor and sqrt of it
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})                  // 0: x
            .row(KParameter, Float, {}, {0x42})    // 1: y
            .floatConstant(0.5f)                   // 2
            .row(KGreater, Bool, {0, 2})           // 3
            .floatConstant(2.25f)                  // 4
            .row(KMul, Float, {0, 4})              // 5
            .row(KIfElse, Float, {3, 5, 1})        // 6: 6.75
            .row(KFloor, Float, {6})               // 7: 6
            .row(KSqrt, Float, {7});               // 8
        cases.push_back({"branch", b, {std::sqrt(std::floor(x * 2.25f))}, 1});
    }
    {
        // ln x + log2 x + 2^y + pow(x, 2.5): Log2, Exp2 and the exponential's expansion
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})                  // 0: x
            .row(KParameter, Float, {}, {0x42})    // 1: y
            .row(KLn, Float, {0})                  // 2
            .row(KLog2, Float, {0})                // 3
            .row(KExp2, Float, {1})                // 4
            .floatConstant(2.5f)                   // 5
            .row(KPow, Float, {0, 5})              // 6
            .row(KAdd, Float, {2, 3})              // 7
            .row(KAdd, Float, {7, 4})              // 8
            .row(KAdd, Float, {8, 6});             // 9
        cases.push_back({"logarithms and powers", b,
                         {std::log(x) + std::log2(x) + std::exp2(y) + std::pow(x, 2.5f)}, 1, 1e-3f});
    }
    {
        // sin x + cos x + tan y + the angle of input 1 as a vector (x, x1)
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})                  // 0: x
            .row(KParameter, Float, {}, {0x42})    // 1: y
            .row(KSin, Float, {0})                 // 2
            .row(KCos, Float, {0})                 // 3
            .row(KTan, Float, {1})                 // 4
            .row(KInput, Float2, {1})              // 5: (x, x1)
            .row(KAtan2, Float, {5})               // 6
            .row(KAdd, Float, {2, 3})              // 7
            .row(KAdd, Float, {7, 4})              // 8
            .row(KAdd, Float, {8, 6});             // 9
        cases.push_back({"trigonometry", b, {std::sin(x) + std::cos(x) + std::tan(y) + std::atan2(x1, x)}, 1, 1e-3f});
    }
    {
        // A binding word (class 1, in cb0) plus 3, kept in a class-2 word (a variable
        // register once written) and read back: (b + 3) * 3.
        FunctionBlockBuilder b;
        b.row(KRead1, Float, {2})                  // 0: binding slot 2
            .floatConstant(3.0f)                   // 1
            .row(KAdd, Float, {0, 1})              // 2
            .row(KWrite2, Float, {2, 5})           // 3: class-2 slot 5
            .row(KRead2, Float, {5})               // 4
            .row(KMul, Float, {4, 1})              // 5
            .row(KSequence, Float, {3, 5});        // 6
        const float binding = 1.5f;
        cases.push_back({"binding and class-2 word", b, {(binding + 3) * 3}, 1, 0, {{asBits(binding), 0, 0, 0}}});
    }
    cases.push_back({"loop to its condition", countingLoop(32), {10.0f}, 1});
    cases.push_back({"loop to its limit", countingLoop(5), {5.0f}, 1});
    {
        // Nested loops: the inner count starts anew in every outer iteration (3 x 4).
        cases.push_back({"nested loops", nestedLoops(), {12.0f}, 1});
    }
    {
        // A value from before the loop (x + 1, the initial value) read in every iteration:
        // v = x + 1, then v += x + 1, 4 times.
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})                  // 0: x
            .floatConstant(1.0f)                   // 1
            .row(KAdd, Float, {0, 1})              // 2: x + 1, before the loop
            .row(KWrite3, Float, {2, 0})           // 3: v = x + 1
            .row(KRead3, Float, {0})               // 4
            .row(KAdd, Float, {4, 2})              // 5
            .row(KMul, Float, {5, 1})              // 6
            .row(KWrite3, Float, {6, 0})           // 7: v = (v + x + 1) * 1
            .row(KLoop, Float, {3, none, 7}, {4})  // 8
            .row(KRead3, Float, {0})               // 9
            .row(KSequence, Float, {8, 9});        // 10
        cases.push_back({"value from before a loop", b, {5 * (x + 1)}, 1});
    }
    {
        FunctionBlockBuilder b;
        b.row(KConst, Float4, {}, {asBits(1.0f), asBits(2.0f), asBits(3.0f), asBits(4.0f)});
        cases.push_back({"four components", b, {1.0f, 2.0f, 3.0f, 4.0f}, 4});
    }
    {
        // A random number of a pixel function: the state from the seed (cb0[0]) and the pixel
        // position (v0, its bits) by Jenkins' one-at-a-time hash, one step of generator 1.
        const uint32_t seed = 0x1234567;
        const std::array<float, 2> position = {0.25f, 0.75f};
        uint32_t h = seed;
        const auto mix = [](uint32_t v, uint32_t left, uint32_t right) {
            v += v << left;
            return v ^ (v >> right);
        };
        h = mix(h, 10, 6) + asBits(position[0]);
        h = mix(h, 10, 6) + asBits(position[1]);
        h = mix(mix(h, 10, 6), 3, 11);
        h += h << 15;
        const auto [multiplier, increment] = generatorConstants(purposePixel);
        const uint32_t t = h * multiplier + increment;
        const float unit = asFloatBits(((t << 8) >> 9) | 0x3F800000) - 1.0f;
        FunctionBlockBuilder b;
        b.floatConstant(7.0f).row(KRandom, Float, {0});
        cases.push_back({"random", b, {unit * 7.0f}, 1, 0, {{seed, 0, 0, 0}}, position});
    }
    for (ExecutionCase& c : cases) {
        D3D1xFixture f;
        const D3D1xBlob blob = f.compile(c.block);
        const LinkerTest::DxbcRun run =
            LinkerTest::runDxbc(blob.container(), c.constants.empty() ? cb0 : c.constants, c.texcoord);
        ASSERT_TRUE(run.completed) << c.name << ": " << run.error;
        for (uint32_t j = 0; j < c.lanes; ++j) {
            const float value = std::bit_cast<float>(run.output[j]);
            if (c.tolerance > 0)
                EXPECT_NEAR(value, c.expected[j], c.tolerance) << c.name << " lane " << j;
            else
                EXPECT_FLOAT_EQ(value, c.expected[j]) << c.name << " lane " << j;
        }
    }
}

// Functions covering the node kinds a pixel processor uses, compiled to containers that
// vkd3d-compiler translates (it also checks the container's checksum).
struct ValidationCase {
    const char* name;
    FunctionBlockBuilder block;
    std::vector<uint32_t> textures;
    std::vector<uint32_t> opcodes; // instructions the case must reach
};

std::vector<ValidationCase> validationCases()
{
    std::vector<ValidationCase> cases;
    {
        FunctionBlockBuilder b;
        b.row(KInput, Float2, {8})
            .row(KInput, Float, {1})
            .row(KAdd, Float, {0, 1})
            .row(KMul, Float, {2, 0})
            .row(KDiv, Float, {3, 1})
            .row(KSub, Float, {4, 0})
            .row(KAbs, Float, {5})
            .row(KSqrt, Float, {6})
            .row(KFloor, Float, {7})
            .row(KLn, Float, {8})
            .row(KExp, Float, {9})
            .row(KLog2, Float, {10})
            .row(KPow, Float, {11, 1})
            .row(KSin, Float, {12})
            .row(KCos, Float, {13})
            .row(KTan, Float, {14})
            .row(KAtan2, Float, {0})
            .row(KExp2, Float, {16})
            .row(KAdd, Float, {15, 17});
        // div, exp, log, round_ni, sqrt, sincos
        cases.push_back({"math", b, {}, {0x0E, 0x19, 0x2F, 0x41, 0x4B, 0x4D}});
    }
    {
        FunctionBlockBuilder b = accumulatingLoop(10.0f, 32);
        // breakc, endloop, loop
        cases.push_back({"loop", b, {}, {0x03, 0x16, 0x30}});
    }
    {
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})
            .floatConstant(0.5f)
            .row(KGreater, Bool, {0, 1})
            .floatConstant(7.0f)
            .row(KWrite3, Float, {3, 0})
            .row(KRandom, Float, {3})
            .row(KIfElse, Float, {2, 5, 4})
            .row(KLess, Bool, {0, 6})
            .row(KLessEqual, Bool, {0, 6})
            .row(KIfElse, Float, {8, 6, 0});
        // movc, umul
        cases.push_back({"branch-random", b, {}, {0x37, 0x51}});
    }
    // ge and lt, both ways round: ordered comparisons, false on NaN (pinned in the SPIR-V).
    {
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})
            .row(KInput, Float, {2})
            .row(KGreaterEqual, Bool, {0, 1})
            .row(KLess, Bool, {0, 1})
            .row(KLessEqual, Bool, {0, 1})
            .row(KGreater, Bool, {0, 1})
            .row(KIfElse, Float, {2, 0, 1})
            .row(KIfElse, Float, {3, 6, 1})
            .row(KIfElse, Float, {4, 7, 0})
            .row(KIfElse, Float, {5, 8, 1});
        cases.push_back({"comparisons", b, {}, {0x1D, 0x31}});
    }
    // Texture 0 gray, texture 1 colour: a bilinear colour sample, a clamped gray one and the
    // mean of a colour one.
    {
        FunctionBlockBuilder b;
        b.row(KInput, Float2, {8}).row(KSample4, Float4, {0, 1, 1});
        cases.push_back({"sampling-colour", b, {0, 1}, {0x45}});
    }
    {
        FunctionBlockBuilder b;
        b.row(KInput, Float2, {8}).row(KSample1, Float, {0, 0, 2}).row(KSample1, Float, {0, 1, 0});
        b.row(KAdd, Float, {1, 2});
        cases.push_back({"sampling-gray", b, {0, 1}, {0x45}});
    }
    return cases;
}

TEST(DxbcValidation, CompiledFunctionsPassVkd3dCompiler)
{
    if (std::system("command -v vkd3d-compiler >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "vkd3d-compiler not found (Debian package vkd3d-compiler)";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vornik-dxbc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const bool spirvVal = std::system("command -v spirv-val >/dev/null 2>&1") == 0;
    const bool spirvDis = std::system("command -v spirv-dis >/dev/null 2>&1") == 0;
    const std::filesystem::path spirv = folder / "out.spv";
    const std::filesystem::path log = folder / "log.txt";
    // vkd3d-compiler 1.2 reads umul (IMul) but has no SPIR-V for it: it names it as an
    // unhandled instruction, which is accepted only where the container holds a umul.
    const auto validates = [&](const std::string& name, const std::vector<uint8_t>& container, bool holdsUmul) {
        const std::filesystem::path file = folder / (name + ".dxbc");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(container.data()), std::streamsize(container.size()));
        const std::string command = "vkd3d-compiler -x dxbc-tpf -b spirv-binary -o " + spirv.string() + " " +
                                    file.string() + " >" + log.string() + " 2>&1";
        if (std::system(command.c_str()) != 0)
            return false;
        std::ifstream messages(log);
        for (std::string line; std::getline(messages, line);) {
            if (!(holdsUmul && line.find("Unhandled instruction") != std::string::npos)) {
                ADD_FAILURE() << name << ": " << line;
                return false;
            }
        }
        return !spirvVal || std::system(("spirv-val " + spirv.string() + " >/dev/null 2>&1").c_str()) == 0;
    };
    for (ValidationCase& c : validationCases()) {
        D3D1xFixture f;
        const D3D1xBlob blob = f.compile(c.block, TextureView{uint32_t(c.textures.size()), c.textures.data()});
        expectSoundContainer(blob);
        const std::vector<uint8_t> container = blob.container();
        std::set<uint32_t> held;
        for (const DxbcInstruction& i : instructions(blob.shaderTokens()))
            held.insert(i.opcode);
        for (uint32_t opcode : c.opcodes)
            EXPECT_TRUE(held.count(opcode)) << c.name << " lacks opcode 0x" << std::hex << opcode;
        const bool holdsUmul = held.count(0x51) != 0;
        EXPECT_TRUE(validates(c.name, container, holdsUmul)) << c.name;
        if (spirvDis) {
            // Order comparisons stay ordered through the translation: false when an operand is
            // NaN (only ne, not-equal, is unordered).
            const std::string listing = (folder / "out.txt").string();
            ASSERT_EQ(std::system(("spirv-dis -o " + listing + " " + spirv.string()).c_str()), 0);
            std::ifstream in(listing);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text.find("OpFUnordGreater"), std::string::npos) << c.name;
            EXPECT_EQ(text.find("OpFUnordLess"), std::string::npos) << c.name;
            if (std::string(c.name) == "comparisons") {
                EXPECT_NE(text.find("OpFOrdGreaterThanEqual"), std::string::npos);
                EXPECT_NE(text.find("OpFOrdLessThan"), std::string::npos);
            }
        }
        // A container whose bytes no longer match its checksum is refused.
        std::vector<uint8_t> damaged = container;
        damaged[4] ^= 1;
        EXPECT_FALSE(validates(std::string(c.name) + "-damaged", damaged, holdsUmul)) << c.name;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
