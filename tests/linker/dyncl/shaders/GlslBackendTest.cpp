// The GLSL backend: the dynamic-code blob (header, text, digest, padding), text fragments of
// literals, uniforms, variables and the output, the arc tangent's argument order, and whole
// functions whose text must compile with glslangValidator (Debian package glslang-tools) in
// its form, the Vulkan form's SPIR-V passing spirv-val (Debian package spirv-tools), and
// OpenGL-form texts run by Mesa's software renderer through a surfaceless EGL display
// (libegl-mesa0, libgl1-mesa-dri) for their values.
#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/Compiler.h"
#include "linker/dyncl/shaders/ContainerChecksum.h"
#include "linker/dyncl/shaders/GlslEmitter.h"
#include "linker/output/ByteBuffer.h"
#include "linker/output/OutputBuffer.h"
#include "linker/output/Piece.h"
#include "linker/output/PieceWriter.h"
#include "tests/linker/support/FunctionBlockBuilder.h"
#include "tests/linker/support/FunctionBlocks.h"

#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {
namespace {

using LinkerTest::FunctionBlockBuilder;

using namespace LinkerTest::FunctionBlocks;
constexpr uint32_t vulkanX64 = 0x12, openGl3X64 = 0x0C;

uint32_t glslBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// A blob as the backend wrote it.
struct GlslBlob {
    std::vector<uint8_t> bytes;
    bool vulkan = false;

    uint32_t word(size_t at) const
    {
        uint32_t w = 0;
        std::memcpy(&w, bytes.data() + at, 4);
        return w;
    }
    uint32_t textLength() const { return word(28); }
    // The shader text proper (the Vulkan form's three words before it excluded).
    std::string text() const
    {
        const size_t start = vulkan ? 44 : 32;
        return std::string(bytes.begin() + start, bytes.begin() + 32 + textLength());
    }
};

class GlslFixture
{
public:
    explicit GlslFixture(uint32_t platform)
        : target{platform, platform == openGl3X64 ? 0u : 1u}
    {
    }

    GlslBlob compile(FunctionBlockBuilder& block, const TextureView& textures = {})
    {
        const auto reader = block.read();
        compiler.setTextures(textures);
        compiler.compileFunction(reader, purposePixel, 0);
        ByteBuffer backing;
        OutputBuffer store(backing);
        Piece piece(16);
        PieceWriter writer;
        writer.open(piece, store);
        compiler.generateCode(writer);
        writer.close();
        GlslBlob blob;
        blob.bytes.assign(piece.data(), piece.data() + piece.length);
        blob.vulkan = target.mode == 1;
        return blob;
    }

    CompileUnit unit;
    ShaderTarget target;
    Compiler<BackendGLSL> compiler{unit, ContextPair{}, 1, target};
};

GlslBlob compileGlsl(uint32_t platform, FunctionBlockBuilder block, const TextureView& textures = {})
{
    GlslFixture f(platform);
    return f.compile(block, textures);
}

// The blob's frame: text length, padding with at least one zero byte to a multiple of 4,
// the digest of bytes 32 to the padded end, and the slot map and sampler words behind.
void expectSoundBlob(const GlslBlob& blob)
{
    ASSERT_GE(blob.bytes.size(), 44u);
    const uint32_t length = blob.textLength();
    const size_t padded = 32 + (length / 4 + 1) * 4;
    ASSERT_LE(padded, blob.bytes.size());
    for (size_t at = 32 + length; at < padded; ++at)
        EXPECT_EQ(blob.bytes[at], 0) << "padding byte " << at;
    EXPECT_EQ(blob.text().substr(blob.text().size() - 3), "\n}\n");
    uint8_t digest[16];
    containerChecksum(digest, blob.bytes.data() + 32, uint32_t(padded - 32));
    EXPECT_EQ(0, std::memcmp(digest, blob.bytes.data() + 12, 16)) << "digest of bytes 32 to the padded end";
    EXPECT_EQ(blob.bytes.size(), padded + 4 * (blob.word(4) + blob.word(8))) << "slot map and sampler words";
    if (blob.vulkan) {
        EXPECT_EQ(blob.word(32), 0x44594E53u) << "SNYD";
        EXPECT_EQ(blob.word(40), blob.word(8)) << "sampler count";
    }
}

// --- the tools ---------------------------------------------------------------------------

bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun runTool(const std::string& command)
{
    ToolRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    run.status = ::pclose(pipe);
    return run;
}

class ShaderFolder
{
public:
    ShaderFolder()
        : m_path(std::filesystem::temp_directory_path() / ("vornik-glsl-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~ShaderFolder() { std::filesystem::remove_all(m_path); }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string file = (m_path / name).string();
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    std::string path(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Empty when the text compiles in its form (and, Vulkan, its SPIR-V validates); else the
// tools' messages.
std::string glslProblems(const ShaderFolder& folder, const std::string& name, const std::string& text, bool vulkan)
{
    const std::string file = folder.write(name + ".frag", text);
    if (!vulkan) {
        const ToolRun run = runTool("glslangValidator " + file);
        return run.status == 0 ? std::string() : run.output;
    }
    const std::string spirv = folder.path(name + ".spv");
    const ToolRun compile = runTool("glslangValidator -V " + file + " -o " + spirv);
    if (compile.status != 0)
        return compile.output;
    if (!haveTool("spirv-val"))
        return {};
    const ToolRun validate = runTool("spirv-val " + spirv);
    return validate.status == 0 ? std::string() : "spirv-val: " + validate.output;
}

// --- blob layout and text fragments ---------------------------------------------------------

TEST(GlslBlob, ConstantFunctionInBothForms)
{
    // Output lane 0 only: the other lanes copy it before the end of main.
    const std::string body = "void main()\n{\nvec2 uv1=uv0+vec2(256.0);uv1=uv1-vec2(256.0);\n"
                             "ocolor0.x=(uintBitsToFloat(0x3E800000u));\n"
                             "ocolor0.yzw=ocolor0.xxx;\n}\n";
    FunctionBlockBuilder block;
    block.floatConstant(0.25f);

    const GlslBlob opengl = compileGlsl(openGl3X64, block);
    expectSoundBlob(opengl);
    EXPECT_EQ(opengl.word(0), 0u) << "seed flag";
    EXPECT_EQ(opengl.word(4), 0u) << "uniforms";
    EXPECT_EQ(opengl.word(8), 0u) << "samplers";
    EXPECT_EQ(opengl.text(), "#version 330\nin vec2 uv0;\nout vec4 ocolor0;\n" + body);
    EXPECT_EQ(opengl.textLength(), opengl.text().size());

    const GlslBlob vulkan = compileGlsl(vulkanX64, block);
    expectSoundBlob(vulkan);
    EXPECT_EQ(vulkan.word(36), 0u) << "no uniform block";
    EXPECT_EQ(vulkan.text(),
              "#version 450\nlayout(location=1) in vec2 uv0;\nlayout(location=0) out vec4 ocolor0;\n" + body);
    EXPECT_EQ(vulkan.textLength(), vulkan.text().size() + 12);
}

// One zero byte at least: a text whose length is a multiple of 4 gets four.
TEST(GlslBlob, PaddingFollowsEveryTextLength)
{
    bool sawMultipleOfFour = false;
    for (uint32_t special = 0; special <= 4; ++special) {
        // Lanes written as "0.5" (3 characters) or through uintBitsToFloat (28): each
        // changes the length by 1 modulo 4.
        FunctionBlockBuilder block;
        std::vector<uint32_t> lanes;
        for (uint32_t lane = 0; lane < 4; ++lane)
            lanes.push_back(glslBits(lane < special ? 0.5f : 0.75f + float(lane)));
        block.row(KConst, Float4, {}, lanes);
        const GlslBlob blob = compileGlsl(openGl3X64, block);
        expectSoundBlob(blob);
        sawMultipleOfFour = sawMultipleOfFour || blob.textLength() % 4 == 0;
        EXPECT_EQ(blob.text().find("ocolor0.yzw"), std::string::npos) << "all four lanes written";
    }
    EXPECT_TRUE(sawMultipleOfFour);
}

TEST(GlslBlob, TextFragments)
{
    struct Case {
        const char* what;
        uint32_t platform;
        FunctionBlockBuilder block;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    std::vector<Case> cases;
    {
        FunctionBlockBuilder b;
        b.floatConstant(0.5f);
        cases.push_back({"0.5 as a decimal", openGl3X64, b, {"ocolor0.x=(0.5);\n"}, {"uintBitsToFloat"}});
    }
    {
        FunctionBlockBuilder b;
        b.floatConstant(-0.0f);
        cases.push_back({"-0.0 keeps its sign", openGl3X64, b, {"ocolor0.x=(uintBitsToFloat(0x80000000u));"}, {}});
    }
    {
        // A variable read before any store: the zero 4-vector of the class, then the lanes.
        FunctionBlockBuilder b;
        b.row(KRead3, Float, {0});
        cases.push_back({"never stored", openGl3X64, b, {"= vec4(0.0).x;\n"}, {}});
    }
    {
        // Input 5 (a scalar) read before input 2 (three components): the Vulkan block follows
        // the index (order of first use), the OpenGL uniforms the column order.
        FunctionBlockBuilder b;
        b.row(KInput, Float, {5}).row(KInput, Float3, {2}).row(KSwizzle, Float, {1, 0}).row(KAdd, Float, {0, 2});
        cases.push_back({"uniforms, Vulkan", vulkanX64, b,
                         {"layout(std140,binding=0,set=1) uniform dyx_sl_ubo {\nfloat u0000;\n vec3 u0001;\n};\n",
                          "=u0000;\n", "=u0001.x;\n"},
                         {"u0000."}});
        cases.push_back({"uniforms, OpenGL", openGl3X64, b,
                         {"uniform  vec3 u0001;\nuniform float u0000;\nvoid main()", "=u0000;\n", "=u0001.x;\n"},
                         {"dyx_sl_ubo", "u0000."}});
    }
    {
        // The pixel position is uv1, always with its lanes.
        FunctionBlockBuilder b;
        b.row(KInput, Float, {8});
        cases.push_back({"pixel position", openGl3X64, b, {"=uv1.x;"}, {"u0000"}});
    }
    for (Case& c : cases) {
        const GlslBlob blob = compileGlsl(c.platform, c.block);
        expectSoundBlob(blob);
        const std::string text = blob.text();
        for (const std::string& fragment : c.present)
            EXPECT_NE(text.find(fragment), std::string::npos) << c.what << ": no \"" << fragment << "\" in\n" << text;
        for (const std::string& fragment : c.absent)
            EXPECT_EQ(text.find(fragment), std::string::npos) << c.what << ": \"" << fragment << "\" in\n" << text;
    }
}

// std140: the block size of a scalar followed by a three-component uniform is 16 + 12.
TEST(GlslBlob, UniformBlockSizeFollowsStd140)
{
    FunctionBlockBuilder b;
    b.row(KInput, Float, {5}).row(KInput, Float3, {2}).row(KSwizzle, Float, {1, 0}).row(KAdd, Float, {0, 2});
    const GlslBlob blob = compileGlsl(vulkanX64, b);
    EXPECT_EQ(blob.word(4), 2u) << "uniforms";
    EXPECT_EQ(blob.word(36), 28u);
    // The slot map behind the text: one word per input cell in index order, (column, count | class << 8).
    const size_t map = 32 + (blob.textLength() / 4 + 1) * 4;
    EXPECT_EQ(blob.word(map), 5u | (0x101u << 16));
    EXPECT_EQ(blob.word(map + 4), 2u | (0x103u << 16));
}

// A fragment shader writes only the output and its own variables: a graph variable (class 1)
// is refused, not dropped.
TEST(GlslBlob, WritesToEngineMemoryAreRefused)
{
    FunctionBlockBuilder block;
    block.floatConstant(2.0f).row(KWrite1, Float, {0, 3});
    EXPECT_THROW(compileGlsl(vulkanX64, block), GlslUnsupported);
}

// --- the arc tangent -------------------------------------------------------------------------

// The text with every uintBitsToFloat literal written as a decimal of the same value, which
// glslang folds.
std::string withDecimalLiterals(std::string text)
{
    const std::string head = "uintBitsToFloat(0x";
    for (size_t at; (at = text.find(head)) != std::string::npos;) {
        const uint32_t bits = uint32_t(std::stoul(text.substr(at + head.size(), 8), nullptr, 16));
        char decimal[48];
        std::snprintf(decimal, sizeof decimal, "%.9g", double(std::bit_cast<float>(bits)));
        std::string literal = decimal;
        if (literal.find_first_of(".e") == std::string::npos)
            literal += ".0"; // a float literal, not an integer
        text.replace(at, head.size() + 10, "(" + literal + ")"); // through "u)"
    }
    return text;
}

// The angle of the vector (x, y) = (component 0, component 1): atan(y, x), that is atan2(y, x).
TEST(GlslArcTangent, OperandsGiveTheAngleOfTheVectorInEveryQuadrant)
{
    FunctionBlockBuilder input;
    input.row(KInput, Float2, {1}).row(KAtan2, Float, {0});
    const std::string text = compileGlsl(openGl3X64, input).text();
    EXPECT_NE(text.find("f0000.x=u0000.x;\nf0001.x=u0000.y;\nf0000.x=atan(f0001.x,f0000.x);\n"), std::string::npos)
        << text;

    if (!haveTool("glslangValidator"))
        GTEST_SKIP() << "glslangValidator not found (Debian package glslang-tools): values not checked";
    // With a constant vector both operands are literals in the statement; glslang folds it.
    const ShaderFolder folder;
    const float points[][2] = {{1.0f, 2.0f}, {-1.0f, 2.0f}, {-1.0f, -2.0f}, {1.0f, -2.0f}, {-3.0f, 0.5f}, {0.0f, -1.0f}};
    for (const auto& p : points) {
        FunctionBlockBuilder block;
        block.row(KConst, Float2, {}, {glslBits(p[0]), glslBits(p[1])}).row(KAtan2, Float, {0});
        const std::string statement = compileGlsl(openGl3X64, block).text();
        const size_t start = statement.find("atan(");
        ASSERT_NE(start, std::string::npos) << statement;
        const std::string expression = statement.substr(start, statement.find(";\n", start) - start);
        const auto literal = [](float v) {
            char text[48];
            if (v == 1.0f || v == 2.0f || v == 0.5f || std::bit_cast<uint32_t>(v) == 0)
                std::snprintf(text, sizeof text, "(%.1f)", double(v));
            else
                std::snprintf(text, sizeof text, "(uintBitsToFloat(0x%08Xu))", std::bit_cast<uint32_t>(v));
            return std::string(text);
        };
        EXPECT_EQ(expression, "atan(" + literal(p[1]) + "," + literal(p[0]) + ")") << "y first, then x";
        const std::string shader = "#version 330\nout vec4 ocolor0;\nvoid main()\n{\nocolor0.x=" +
                                   withDecimalLiterals(expression) + ";\n}\n";
        const ToolRun run = runTool("glslangValidator -i " + folder.write("atan.frag", shader));
        ASSERT_EQ(run.status, 0) << shader << run.output;
        // The tree: the assignment, its target's index constant, then the folded value.
        const size_t move = run.output.find("move second child to first child");
        const size_t constant = run.output.find("Constant:", run.output.find("Constant:", move) + 1);
        ASSERT_NE(constant, std::string::npos) << "not folded:\n" << shader << run.output;
        // The value's line: "0:5          -1.107149".
        const size_t line = run.output.find('\n', constant);
        const size_t digits = run.output.find_first_of("-0123456789", run.output.find(' ', line + 1));
        const double folded = std::strtod(run.output.c_str() + digits, nullptr);
        EXPECT_NEAR(folded, std::atan2(double(p[1]), double(p[0])), 1e-5) << expression;
    }
}

// --- whole functions through the tools ---------------------------------------------------------

struct GlslCase {
    const char* name;
    FunctionBlockBuilder block;
    std::vector<uint32_t> textures; // descriptors: bit 0 colour
};

std::vector<GlslCase> glslCases()
{
    std::vector<GlslCase> cases;
    {
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})
            .floatConstant(0.5f)
            .row(KDiv, Float, {0, 1})
            .row(KLn, Float, {2})
            .row(KExp, Float, {3})
            .row(KLog2, Float, {4})
            .row(KPow, Float, {5, 1})
            .row(KCos, Float, {6})
            .row(KTan, Float, {7})
            .row(KExp2, Float, {8})
            .row(KSqrt, Float, {9})
            .row(KAbs, Float, {10})
            .row(KFloor, Float, {11})
            .row(KCeil, Float, {12})
            .row(KNegate, Float, {13})
            .row(KMin, Float, {14, 0})
            .row(KLerp, Float, {15, 1, 0});
        cases.push_back({"math", b, {}});
    }
    {
        // Integer parameters, division and modulo, conversions and booleans.
        FunctionBlockBuilder b;
        b.row(KParameter, Int, {}, {0x40})
            .row(KConst, Int, {}, {3})
            .row(KDiv, Int, {0, 1})
            .row(KMod, Int, {0, 1})
            .row(KParameter, Bool, {}, {0x41})
            .row(KEqual, Bool, {2, 3})
            .row(KAnd, Bool, {4, 5})
            .row(KOr, Bool, {4, 6})
            .row(KNot, Bool, {7})
            .row(KParameter, Float, {}, {0x42})
            .row(KConvert, Int, {9})
            .row(KIfElse, Float, {8, 10, 2});
        cases.push_back({"integers-and-booleans", b, {}});
    }
    {
        // A counted loop with an exit condition, a parameter and a class-3 variable.
        FunctionBlockBuilder b = accumulatingLoop(10.0f, 32);
        cases.push_back({"loop", b, {}});
    }
    {
        // A write and a random draw under the branches of an if-else, a class-2 variable.
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})
            .floatConstant(0.5f)
            .row(KGreater, Bool, {0, 1})
            .floatConstant(7.0f)
            .row(KWrite3, Float, {3, 0})
            .row(KRandom, Float, {3})
            .row(KIfElse, Float, {2, 5, 4})
            .row(KLess, Bool, {0, 6})
            .row(KWrite2, Float, {6, 1})
            .row(KRead2, Float, {1})
            .row(KIfElse, Float, {7, 9, 0})
            .row(KRead3, Float, {0})
            .row(KSequence, Float, {8, 10, 11});
        cases.push_back({"branches-random-variables", b, {}});
    }
    {
        // Vectors: a cross product, polar coordinates and a vector arc tangent.
        FunctionBlockBuilder b;
        b.row(KInput, Float3, {1})
            .row(KInput, Float3, {5})
            .row(KCross, Float3, {0, 1})
            .row(KSwizzle, Float, {2, 1})
            .row(KInput, Float2, {9})
            .row(KAtan2, Float, {4})
            .row(KCartesian, Float2, {3, 5})
            .row(KSwizzle, Float, {6, 1})
            .row(KMul, Float, {7, 3})
            .row(KParameter, Float4, {}, {0x43})
            .row(KSwizzle, Float, {9, 2})
            .row(KAdd, Float, {8, 10});
        cases.push_back({"vectors", b, {}});
    }
    {
        // Texture 0 gray, 1 colour: every filtering and addressing, colour kept or averaged,
        // gray widened; texture 0 sampled both ways so its size vector is declared.
        FunctionBlockBuilder b;
        b.row(KInput, Float2, {8})
            .row(KSample4, Float4, {0, 1, 1})
            .row(KSample1, Float, {0, 0, 2})
            .row(KSample1, Float, {0, 0, 1})
            .row(KSample1, Float, {0, 1, 3})
            .row(KSample4, Float4, {0, 0, 0})
            .row(KSwizzle, Float, {1, 2})
            .row(KSwizzle, Float, {5, 3})
            .row(KAdd, Float, {2, 3})
            .row(KAdd, Float, {8, 4})
            .row(KAdd, Float, {9, 6})
            .row(KAdd, Float, {10, 7});
        cases.push_back({"sampling", b, {0, 1}});
    }
    return cases;
}

TEST(GlslValidation, CompiledFunctionsCompileInBothForms)
{
    if (!haveTool("glslangValidator"))
        GTEST_SKIP() << "glslangValidator not found (Debian package glslang-tools)";
    if (!haveTool("spirv-val"))
        std::printf("spirv-val not found (Debian package spirv-tools): SPIR-V not validated\n");
    const ShaderFolder folder;
    for (GlslCase& c : glslCases()) {
        for (const uint32_t platform : {vulkanX64, openGl3X64}) {
            const GlslBlob blob = compileGlsl(platform, c.block, TextureView{uint32_t(c.textures.size()), c.textures.data()});
            expectSoundBlob(blob);
            const std::string name = std::string(c.name) + (blob.vulkan ? ".vulkan" : ".opengl");
            EXPECT_EQ(glslProblems(folder, name, blob.text(), blob.vulkan), "") << name << ":\n" << blob.text();
        }
    }
}

// Random function graphs over every value type the rows take (floats, vectors, integers,
// booleans): whatever the translation makes of a combination, its text must compile.
class GlslCorpusGraph
{
public:
    explicit GlslCorpusGraph(uint32_t seed)
        : m_rng(seed)
    {
        m_values.push_back({add(KInput, Float2, {1}), Float2});
        m_values.push_back({add(KParameter, Int, {}, {0x40}), Int});
        m_values.push_back({add(KParameter, Bool, {}, {0x41}), Bool});
        const uint32_t steps = 8 + pick(24);
        for (uint32_t i = 0; i < steps; ++i)
            step();
        const uint16_t last = of(Float);
        add(KAdd, Float, {last, last}); // the output: the last row
    }

    FunctionBlockBuilder block;

private:
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_rng); }

    uint16_t add(uint32_t kind, uint32_t type, std::vector<uint16_t> fields, std::vector<uint32_t> words = {})
    {
        block.row(kind, type, std::move(fields), std::move(words));
        return m_count++;
    }
    uint16_t keep(uint16_t row, uint32_t type)
    {
        m_values.push_back({row, type});
        return row;
    }
    // A value of the type: a recent one, or a new one.
    uint16_t of(uint32_t type)
    {
        for (size_t k = m_values.size(); k-- > 0;)
            if (m_values[k].second == type && pick(3) != 0)
                return m_values[k].first;
        switch (type) {
        case Bool:
            return keep(add(KGreater + pick(4), Bool, {of(Float), of(Float)}), Bool);
        case Int:
            return keep(add(KConst, Int, {}, {uint32_t(int32_t(pick(41)) - 20)}), Int);
        case Float2:
            return keep(add(KInput, Float2, {uint16_t(1 + pick(3))}), Float2);
        default: {
            static const float literals[] = {0.0f, -0.0f, 0.5f, 1.0f, 2.0f, -2.5f, 0.25f, 100.0f};
            return keep(add(KConst, Float, {}, {glslBits(literals[pick(8)])}), Float);
        }
        }
    }
    void step()
    {
        static const uint32_t binaryFloat[] = {KAdd, KAdd + 1, KMul, KDiv, KMod, KMin, KMin + 1, KPow};
        static const uint32_t unaryFloat[] = {KAbs, KFloor, KCeil, KCos, KCos + 1, KSqrt, KLn,
                                              KExp, KExp2, KLog2, KTan, KNegate};
        switch (pick(12)) {
        case 0:
        case 1:
            keep(add(binaryFloat[pick(8)], Float, {of(Float), of(Float)}), Float);
            break;
        case 2:
            keep(add(unaryFloat[pick(12)], Float, {of(Float)}), Float);
            break;
        case 3:
            keep(add(KAnd + pick(2), Bool, {of(Bool), of(Bool)}), Bool);
            keep(add(KNot, Bool, {of(Bool)}), Bool);
            break;
        case 4: {
            const uint32_t type = std::array{Float, Bool, Int}[pick(3)];
            keep(add(KIfElse, type, {of(Bool), of(type), of(type)}), type);
            break;
        }
        case 5:
            keep(add(std::array{KAdd, KDiv, KMod, KMul}[pick(4)], Int, {of(Int), of(Int)}), Int);
            keep(add(KConvert, Int, {of(Float)}), Int);
            break;
        case 6:
            keep(add(KRandom, Float, {of(Float)}), Float);
            break;
        case 7: {
            const uint16_t slot = uint16_t(pick(3));
            keep(add(KWrite3, Float, {of(Float), slot}), Float);
            keep(add(KRead3, Float, {slot}), Float);
            break;
        }
        case 8:
            keep(add(KAtan2, Float, {of(Float2)}), Float);
            break;
        case 9: {
            const uint16_t sample = add(KSample4, Float4, {of(Float2), uint16_t(pick(2)), uint16_t(pick(4))});
            keep(add(KSwizzle, Float, {sample, uint16_t(pick(4))}), Float);
            keep(add(KSample1, Float, {of(Float2), uint16_t(pick(2)), uint16_t(pick(4))}), Float);
            break;
        }
        case 10: {
            const uint16_t polar = add(KCartesian, Float2, {of(Float), of(Float)});
            keep(add(KSwizzle, Float, {polar, uint16_t(pick(2))}), Float);
            keep(add(KLerp, Float, {of(Float), of(Float), of(Float)}), Float);
            break;
        }
        default: {
            const uint32_t type = std::array{Float, Int, Bool}[pick(3)];
            keep(add(KParameter, type, {}, {0x50 + pick(4)}), type);
            break;
        }
        }
    }

    std::mt19937 m_rng;
    std::vector<std::pair<uint16_t, uint32_t>> m_values; // rows and their value types
    uint16_t m_count = 0;
};

TEST(GlslValidation, RandomFunctionGraphsCompileInBothForms)
{
    if (!haveTool("glslangValidator"))
        GTEST_SKIP() << "glslangValidator not found (Debian package glslang-tools)";
    const ShaderFolder folder;
    const uint32_t textures[] = {0, 1}; // gray, colour
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        GlslCorpusGraph graph(seed);
        for (const uint32_t platform : {vulkanX64, openGl3X64}) {
            const GlslBlob blob = compileGlsl(platform, graph.block, TextureView{2, textures});
            const std::string name = "corpus" + std::to_string(seed) + (blob.vulkan ? ".vulkan" : ".opengl");
            EXPECT_EQ(glslProblems(folder, name, blob.text(), blob.vulkan), "") << "seed " << seed << ":\n" << blob.text();
        }
    }
}

// --- running the OpenGL form ------------------------------------------------------------------

// A fragment shader of the OpenGL form drawn over one pixel of a float target by an OpenGL 3.3
// core context of Mesa's software renderer (surfaceless EGL, no window system).
class GlslRunner
{
public:
    GlslRunner()
    {
        const auto platformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!platformDisplay)
            return;
        m_display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
            return;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_context == EGL_NO_CONTEXT || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return;
        glGenVertexArrays(1, &m_vertexArray);
        glBindVertexArray(m_vertexArray);
        glGenTextures(1, &m_target);
        glBindTexture(GL_TEXTURE_2D, m_target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target, 0);
        glViewport(0, 0, 1, 1);
        m_usable = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Unit 0 holds a 2 x 2 texture of distinct texels for the samplers, nearest and tiled.
        static const float texels[16] = {0.1f, 0.2f, 0.3f, 1.0f, 0.4f, 0.5f, 0.6f, 1.0f,
                                         0.7f, 0.8f, 0.9f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f};
        glActiveTexture(GL_TEXTURE0);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2, 2, 0, GL_RGBA, GL_FLOAT, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    ~GlslRunner()
    {
        if (m_context != EGL_NO_CONTEXT) {
            glDeleteFramebuffers(1, &m_framebuffer);
            glDeleteTextures(1, &m_target);
            glDeleteTextures(1, &m_texture);
            glDeleteVertexArrays(1, &m_vertexArray);
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
        if (m_display != EGL_NO_DISPLAY)
            eglTerminate(m_display);
    }
    bool usable() const { return m_usable; }

    // A uniform's value: its name and words (floats, unsigned or 0/1 for booleans by the declaration).
    struct Uniform {
        std::string name;
        std::vector<uint32_t> words;
    };

    // The pixel the shader writes at uv0 = (0.5, 0.5), or an error text.
    std::string run(const std::string& fragment, const std::vector<Uniform>& uniforms, std::array<float, 4>& pixel)
    {
        static const char* vertex = "#version 330\nout vec2 uv0;\nvoid main()\n{\n"
                                    "vec2 p=vec2(float((gl_VertexID<<1)&2),float(gl_VertexID&2));\n"
                                    "uv0=p*0.5;gl_Position=vec4(p*2.0-1.0,0.0,1.0);\n}\n";
        std::string log;
        const GLuint program = glCreateProgram();
        for (const auto& [kind, text] : {std::pair{GL_VERTEX_SHADER, std::string(vertex)}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
            const GLuint shader = glCreateShader(kind);
            const char* source = text.c_str();
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            GLint ok = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok)
                log += infoLog(shader, false);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
            log += infoLog(program, true);
        if (log.empty()) {
            glUseProgram(program);
            for (const Uniform& u : uniforms)
                log += setUniform(program, u);
            glClearColor(-1.0f, -1.0f, -1.0f, -1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
        }
        glDeleteProgram(program);
        return log;
    }

private:
    static std::string infoLog(GLuint object, bool program)
    {
        char text[4096] = {};
        if (program)
            glGetProgramInfoLog(object, sizeof text, nullptr, text);
        else
            glGetShaderInfoLog(object, sizeof text, nullptr, text);
        return text;
    }
    static std::string setUniform(GLuint program, const Uniform& u)
    {
        const GLint location = glGetUniformLocation(program, u.name.c_str());
        if (location < 0)
            return "no uniform " + u.name + "\n";
        GLint size = 0;
        GLenum type = 0;
        char name[64];
        for (GLint i = 0, count = 0; (glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count), i < count); ++i) {
            glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
            if (u.name == name)
                break;
        }
        const auto* w = u.words.data();
        float f[4];
        std::memcpy(f, w, 4 * std::min<size_t>(4, u.words.size()));
        switch (type) {
        case GL_FLOAT: glUniform1f(location, f[0]); break;
        case GL_FLOAT_VEC2: glUniform2f(location, f[0], f[1]); break;
        case GL_FLOAT_VEC3: glUniform3f(location, f[0], f[1], f[2]); break;
        case GL_FLOAT_VEC4: glUniform4f(location, f[0], f[1], f[2], f[3]); break;
        case GL_UNSIGNED_INT: glUniform1ui(location, w[0]); break;
        case GL_BOOL: glUniform1i(location, GLint(w[0] != 0)); break;
        case GL_SAMPLER_2D: glUniform1i(location, GLint(w[0])); break; // the texture unit
        default: return "uniform " + u.name + " of an unexpected type\n";
        }
        return {};
    }

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_vertexArray = 0, m_target = 0, m_framebuffer = 0, m_texture = 0;
    bool m_usable = false;
};

// Values of the OpenGL form where its text departs from a literal reading of the operations:
// signed integers through int(), booleans as they are, masks through their bits, the arc
// tangent's operands, loops with counters and exit conditions, selects of each class.
TEST(GlslExecution, TextsComputeTheFunctionsValues)
{
    GlslRunner gl;
    if (!gl.usable())
        GTEST_SKIP() << "no OpenGL 3.3 context on a surfaceless EGL display (Debian packages libegl-mesa0, "
                        "libgl1-mesa-dri)";
    struct Case {
        const char* what;
        FunctionBlockBuilder block;
        std::vector<GlslRunner::Uniform> uniforms;
        float expected;
        float tolerance;
        std::vector<uint32_t> textures = {}; // descriptors: bit 0 colour
    };
    std::vector<Case> cases;
    const auto words = [](std::initializer_list<float> values) {
        std::vector<uint32_t> w;
        for (float v : values)
            w.push_back(glslBits(v));
        return w;
    };
    {
        // -7 / 2 truncates to -3, mod(-7, 2) is 1: 10 * -3 + 1.
        FunctionBlockBuilder b;
        b.row(KParameter, Int, {}, {0x40})
            .row(KConst, Int, {}, {2})
            .row(KDiv, Int, {0, 1})
            .row(KMod, Int, {0, 1})
            .row(KConst, Int, {}, {10})
            .row(KMul, Int, {2, 4})
            .row(KAdd, Int, {5, 3});
        cases.push_back({"signed integers", b, {{"u0000", {uint32_t(-7)}}}, -29.0f, 0.0f});
    }
    for (const bool flag : {true, false}) {
        FunctionBlockBuilder b;
        b.row(KParameter, Bool, {}, {0x41}).floatConstant(1.0f).floatConstant(2.0f).row(KIfElse, Float, {0, 1, 2});
        cases.push_back({flag ? "boolean true" : "boolean false", b, {{"u0000", {flag ? 1u : 0u}}}, flag ? 1.0f : 2.0f, 0.0f});
    }
    for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, std::pair{-1.0f, 2.0f}, std::pair{0.5f, -3.0f}}) {
        FunctionBlockBuilder b;
        b.row(KInput, Float2, {1}).row(KAtan2, Float, {0});
        cases.push_back({"arc tangent", b, {{"u0000", words({x, y})}}, std::atan2(y, x), 1e-5f});
    }
    for (const auto& [limit, expected] : {std::pair{32u, 2.25f}, std::pair{2u, 1.5f}}) {
        // s += amount until s >= 2, at most `limit` times.
        FunctionBlockBuilder b = accumulatingLoop(2.0f, limit);
        cases.push_back({"loop", b, {{"u0000", words({0.75f})}}, expected, 0.0f});
    }
    {
        // pow of a negative base and an odd exponent: the selects of the lowering pick -8.
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1}).floatConstant(3.0f).row(KPow, Float, {0, 1});
        cases.push_back({"pow", b, {{"u0000", words({-2.0f})}}, -8.0f, 1e-4f});
    }
    {
        // A write under the else branch keeps the variable where the condition holds.
        FunctionBlockBuilder b;
        b.row(KInput, Float, {1})
            .floatConstant(0.5f)
            .row(KGreater, Bool, {0, 1})
            .floatConstant(7.0f)
            .row(KWrite3, Float, {3, 0})
            .floatConstant(2.0f)
            .row(KIfElse, Float, {2, 5, 4})
            .row(KRead3, Float, {0})
            .row(KAdd, Float, {6, 7});
        cases.push_back({"else branch taken", b, {{"u0000", words({0.25f})}}, 14.0f, 0.0f});
    }
    {
        // The texel at (0.75, 0.25) of the 2 x 2 texture is (0.4, 0.5, 0.6, 1): its blue.
        FunctionBlockBuilder b;
        b.row(KInput, Float2, {1}).row(KSample4, Float4, {0, 0, 0}).row(KSwizzle, Float, {1, 2});
        cases.push_back({"colour sample", b, {{"u0000", words({0.75f, 0.25f})}, {"s0000", {0}}}, 0.6f, 1e-6f, {1}});
    }
    {
        // A gray sample is the texel's dot product with the weights: here its green, 0.8 at (0.25, 0.75).
        FunctionBlockBuilder b;
        b.row(KInput, Float2, {1}).row(KSample1, Float, {0, 0, 0});
        cases.push_back({"gray sample", b,
                         {{"u0000", words({0.25f, 0.75f})}, {"s0000", {0}}, {"g0000", words({0.0f, 1.0f, 0.0f, 0.0f})}},
                         0.8f, 1e-6f, {0}});
    }
    for (Case& c : cases) {
        const GlslBlob blob = compileGlsl(openGl3X64, c.block, TextureView{uint32_t(c.textures.size()), c.textures.data()});
        std::array<float, 4> pixel{};
        const std::string problems = gl.run(blob.text(), c.uniforms, pixel);
        ASSERT_EQ(problems, "") << c.what << ":\n" << blob.text();
        EXPECT_NEAR(pixel[0], c.expected, c.tolerance) << c.what << ":\n" << blob.text();
        EXPECT_EQ(pixel[1], pixel[0]) << c.what << ": lane 0 copied";
    }
}

// Four-lane operations, which the node translation makes only in sampling: lane-wise
// comparisons, boolean vectors through masks, a float select by a boolean vector, integer and
// boolean selects, and untyped bit operations on floats.
TEST(GlslValidation, VectorOperationsCompileInBothForms)
{
    if (!haveTool("glslangValidator"))
        GTEST_SKIP() << "glslangValidator not found (Debian package glslang-tools)";
    const ShaderFolder folder;
    for (const uint32_t platform : {vulkanX64, openGl3X64}) {
        GlslFixture f(platform);
        CompilerBase& c = f.compiler;
        const auto op = [&](OpCode code, uint32_t a, uint32_t b = noOperation, uint32_t d = noOperation,
                            uint32_t flags = 0) { return c.appendOperation(code, 4, a, b, d, 0, flags); };
        c.claimSlot(0, 1, 4, 1, 1);
        c.claimSlot(0, 2, 4, 1, 1);
        const uint32_t a = c.loadSlot(4, MemoryKind::MemInput, packSlot(1, 0), RecordFlag::ClassFloat);
        const uint32_t b = c.loadSlot(4, MemoryKind::MemInput, packSlot(2, 0), RecordFlag::ClassFloat);
        const uint32_t lt = op(OpCode::CmpLt, a, b);
        const uint32_t ge = op(OpCode::CmpGe, a, b);
        const uint32_t both = op(OpCode::And, lt, ge, noOperation, RecordFlag::ClassBoolean);
        const uint32_t either = op(OpCode::Or, lt, ge, noOperation, RecordFlag::ClassBoolean);
        const uint32_t neither = op(OpCode::Not, both, noOperation, noOperation, RecordFlag::ClassBoolean);
        const uint32_t only = op(OpCode::AndNot, lt, ge, noOperation, RecordFlag::ClassBoolean);
        const uint32_t differ = op(OpCode::Xor, lt, ge, noOperation, RecordFlag::ClassBoolean);
        const uint32_t pick = op(OpCode::Select, neither, a, b, RecordFlag::ClassFloat);
        const uint32_t ints = op(OpCode::FloatToInt, pick);
        const uint32_t sum = op(OpCode::IAdd, ints, ints);
        const uint32_t intPick = op(OpCode::Select, differ, sum, ints, RecordFlag::ClassInteger);
        const uint32_t boolPick = op(OpCode::Select, either, lt, only, RecordFlag::ClassBoolean);
        const uint32_t back = op(OpCode::IntToFloat, intPick);
        const uint32_t masked = op(OpCode::And, back, boolPick); // untyped: on the bits
        const uint32_t equal = op(OpCode::ICmpEq, masked, ints);
        const uint32_t chosen = op(OpCode::Select, equal, back, pick, RecordFlag::ClassFloat);
        c.storeSlot(4, MemoryKind::MemOutput, op(OpCode::Add, chosen, masked), 0);
        ByteBuffer backing;
        OutputBuffer store(backing);
        Piece piece(16);
        PieceWriter writer;
        writer.open(piece, store);
        c.generateCode(writer);
        writer.close();
        GlslBlob blob;
        blob.bytes.assign(piece.data(), piece.data() + piece.length);
        blob.vulkan = platform == vulkanX64;
        expectSoundBlob(blob);
        const std::string text = blob.text();
        // A boolean vector read as a mask is a product in parentheses, so ~ complements the mask.
        for (const char* fragment : {"lessThan(", "greaterThanEqual(", "mix(", "notEqual(", "=notEqual(~(uvec4("})
            EXPECT_NE(text.find(fragment), std::string::npos) << fragment << " in\n" << text;
        const std::string name = blob.vulkan ? "vectors.vulkan" : "vectors.opengl";
        EXPECT_EQ(glslProblems(folder, name, text, blob.vulkan), "") << text;
    }
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
