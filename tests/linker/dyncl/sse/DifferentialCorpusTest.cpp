// The differential corpus: random well-typed function graphs (packed rows as the cooker
// writes them, sampling one texture of the four texel formats) compiled to native code (modes 1 and 3, SSE4.1 on and off) and written as
// function programs for the interpreter; both must give the same outputs: exactly for
// arithmetic, integers, comparisons, branches, variables, loops and random numbers, within
// the stated bounds for the transcendental functions. Graphs cover constants and graph
// inputs of every value type, vector construction and swizzles, the arithmetic, logic and
// comparison rows, if/else with variable writes and random draws inside branches, counted
// loops with accumulators, and random numbers of every purpose's generator. A failing case
// is shrunk (rows dropped while it still fails) and printed as a fixture; the fixtures
// found so far are replayed first.
#include "tests/linker/support/FunctionBlockBuilder.h"
#include "tests/linker/support/OperationEvaluator.h"
#include "tests/linker/support/ProgramWriterHarness.h"
#include "tests/linker/support/SseTestFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <sstream>

namespace Dyx::Linker::Detail::DynCl {
namespace {

namespace PT = Dyx::Linker::Detail::ProgramTests;

// Value types of rows.
constexpr uint32_t corpusBool = 1, corpusFloat1 = 4, corpusInt1 = 8;
constexpr uint16_t corpusNone = LinkerTest::FunctionBlockBuilder::none;

uint32_t corpusFloatType(uint32_t n) { return 3 + n; }
uint32_t corpusComponents(uint32_t type) { return type == corpusBool || type == corpusInt1 ? 1 : type - 3; }

struct CorpusRow {
    uint32_t kind = 0;
    uint32_t type = 0;
    std::vector<uint16_t> fields;
    std::vector<uint32_t> words;

    // How many leading fields are row references (the rest are slots, selectors, options).
    std::size_t operandCount() const
    {
        if (kind <= 5) {
            return 0;
        }
        if (kind <= 8 || kind == 16 || kind == 51 || kind == 52) {
            return std::min<std::size_t>(1, fields.size());
        }
        if (kind == 11) {
            return std::min<std::size_t>(3, fields.size());
        }
        return fields.size();
    }
};

// How far native and interpreter may be apart in one output component.
struct CorpusBound {
    double absolute = 0;
    double relative = 0;
};

struct CorpusGraph {
    std::vector<CorpusRow> rows;
    std::map<uint32_t, std::array<uint32_t, 4>> inputs;  // graph inputs by uid
    uint32_t seed = 0;
    uint32_t purpose = 0;
    std::array<CorpusBound, 4> bounds{};
    // The graph's one texture (input 0) when a row samples it: format 0-3 (gray 16-bit, gray
    // float, RGBA 8-bit, RGBA float) and the sampling options of every sampling row (bit 0
    // bilinear, bit 1 clamped).
    bool sampled = false;
    uint32_t textureFormat = 0;
    uint32_t samplingOptions = 0;

    std::string describe() const
    {
        std::ostringstream out;
        out << "purpose " << purpose << " seed " << seed << "\n";
        if (sampled) {
            out << "texture format " << textureFormat << " options " << samplingOptions << "\n";
        }
        for (const auto& [uid, words] : inputs) {
            out << "input " << uid << ":" << std::hex;
            for (uint32_t w : words) {
                out << " 0x" << w;
            }
            out << std::dec << "\n";
        }
        // Only the rows the output reaches (numbers kept).
        std::vector<bool> reached(rows.size(), false);
        if (!rows.empty()) {
            reached.back() = true;
        }
        for (std::size_t i = rows.size(); i-- > 0;) {
            if (!reached[i]) {
                continue;
            }
            for (std::size_t k = 0; k < rows[i].operandCount(); ++k) {
                if (rows[i].fields[k] < i) {
                    reached[rows[i].fields[k]] = true;
                }
            }
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!reached[i]) {
                continue;
            }
            out << i << ": kind " << rows[i].kind << " type " << rows[i].type << " fields";
            for (uint16_t f : rows[i].fields) {
                out << " " << (f == corpusNone ? -1 : int(f));
            }
            out << std::hex;
            for (uint32_t w : rows[i].words) {
                out << " 0x" << w;
            }
            out << std::dec << "\n";
        }
        return out.str();
    }
};

uint32_t corpusBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

float corpusFloat(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

struct CorpusValue {
    uint16_t row;
    uint32_t type;
    bool pure;
};

// Builds one random graph. Values are rows of float types 1-4, Int1 or Bool; the output
// row is a Float1-4 vector whose components are exact values or one transcendental
// function of a clamped exact value (its bound recorded per component).
class CorpusGenerator
{
public:
    explicit CorpusGenerator(uint32_t seed) : m_rng(seed) {}

    CorpusGraph generate()
    {
        CorpusGraph g;
        m_graph = &g;
        g.seed = static_cast<uint32_t>(m_rng());
        static const uint32_t purposes[] = {0, 2, 3, 4, 5, 6, 7, 9, 10, 11};
        g.purpose = purposes[pick(10)];
        // Pixel functions (purpose 1) mix the position (slot words 8 and 9) into the seed.
        if (g.purpose == 0 && (g.seed & 1)) {
            g.purpose = 1;
        }
        g.textureFormat = pick(4);
        g.samplingOptions = pick(4);
        for (uint32_t uid = 1; uid <= 4; ++uid) {
            const uint32_t type = uid == 4 ? corpusInt1 : corpusFloatType(uid);
            std::array<uint32_t, 4> words{};
            for (uint32_t j = 0; j < corpusComponents(type); ++j) {
                words[j] = type == corpusInt1 ? static_cast<uint32_t>(static_cast<int32_t>(pick(2001)) - 1000)
                                              : corpusBits(randomFloat());
            }
            g.inputs[uid] = words;
            remember(add(2, type, {}, {uid}), type);
        }
        const uint32_t steps = 6 + pick(30);
        for (uint32_t i = 0; i < steps; ++i) {
            step();
        }
        const uint32_t n = 1 + pick(4);
        std::vector<uint16_t> parts;
        for (uint32_t j = 0; j < n; ++j) {
            parts.push_back(outputComponent(g.bounds[j]));
        }
        if (n == 1) {
            // The last row is the output: a copy through an addition of zero keeps it last.
            add(18, corpusFloat1, {parts[0], constant(0.0f)});
        } else if (n == 4) {
            add(15, corpusFloatType(4), {parts[0], parts[1], parts[2], parts[3]});
        } else {
            uint16_t v = add(13, corpusFloatType(2), {parts[0], parts[1]});
            if (n == 3) {
                add(13, corpusFloatType(3), {v, parts[2]});
            }
        }
        return g;
    }

private:
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_rng); }

    float randomFloat()
    {
        static const float special[] = {0.0f, -0.0f, 1.0f, -2.5f, 0.75f, 100.0f, -0.125f, 3.0f};
        if (pick(3) == 0) {
            return special[pick(8)];
        }
        // Quarter steps keep sums and products exact for a while.
        return static_cast<float>(static_cast<int32_t>(pick(801)) - 400) / 4.0f;
    }

    uint16_t add(uint32_t kind, uint32_t type, std::vector<uint16_t> fields, std::vector<uint32_t> words = {})
    {
        m_graph->rows.push_back({kind, type, std::move(fields), std::move(words)});
        const CorpusRow& row = m_graph->rows.back();
        bool effect = kind == 50 || (kind >= 3 && kind <= 8) || kind == 11;
        for (std::size_t k = 0; k < row.operandCount(); ++k) {
            effect = effect || (row.fields[k] < m_effects.size() && m_effects[row.fields[k]]);
        }
        m_effects.push_back(effect);
        return static_cast<uint16_t>(m_graph->rows.size() - 1);
    }
    // Values with an effect (random draws, variable accesses), and every value computed from
    // one, are used only where they are evaluated unconditionally and once; branches and loop
    // bodies use pure values and draws of their own. (A draw shared by a branch and the rest
    // of the function is drawn in a different order by native code and by programs; a case
    // of its own pins that.)
    void remember(uint16_t row, uint32_t type, bool pure = true) { m_values.push_back({row, type, pure && !m_effects[row]}); }

    uint16_t constant(float f) { return add(0, corpusFloat1, {}, {corpusBits(f)}); }

    // A value of the type: an existing one (recent ones preferred) or a new constant.
    uint16_t valueOf(uint32_t type, bool pureOnly = false)
    {
        std::vector<uint16_t> candidates;
        for (const CorpusValue& v : m_values) {
            if (v.type == type && (v.pure || !pureOnly)) {
                candidates.push_back(v.row);
            }
        }
        if (!candidates.empty() && pick(5) != 0) {
            const auto n = static_cast<uint32_t>(candidates.size());
            return candidates[pick(2) ? n - 1 - std::min(n - 1, pick(3)) : pick(n)];
        }
        if (type == corpusBool) {
            return add(29, corpusBool, {valueOf(corpusFloat1, pureOnly), valueOf(corpusFloat1, pureOnly)});
        }
        if (type == corpusInt1) {
            return add(0, corpusInt1, {}, {static_cast<uint32_t>(static_cast<int32_t>(pick(41)) - 20)});
        }
        std::vector<uint32_t> words;
        for (uint32_t j = 0; j < corpusComponents(type); ++j) {
            words.push_back(corpusBits(randomFloat()));
        }
        return add(0, type, {}, words);
    }

    uint32_t randomFloatType() { return corpusFloatType(1 + pick(4)); }

    // A scalar float made from any value: a swizzle of one component, or a dot product.
    uint16_t scalarOf(uint16_t row, uint32_t type)
    {
        if (type == corpusFloat1) {
            return row;
        }
        if (pick(3) == 0) {
            return add(24, corpusFloat1, {row, valueOf(type)});
        }
        return add(16, corpusFloat1, {row, static_cast<uint16_t>(pick(corpusComponents(type)))});
    }

    void step()
    {
        switch (pick(16)) {
        case 0:
        case 1:
        case 2: {
            static const uint32_t arithmetic[] = {18, 19, 20, 48, 49};
            const uint32_t t = randomFloatType();
            remember(add(arithmetic[pick(5)], t, {valueOf(t), valueOf(t)}), t);
            break;
        }
        case 3: {
            static const uint32_t unary[] = {23, 35, 36, 37};
            const uint32_t t = randomFloatType();
            remember(add(unary[pick(4)], t, {valueOf(t)}), t);
            break;
        }
        case 4: {
            // Division by a non-zero power of two and square roots of magnitudes stay exact.
            const uint32_t t = corpusFloat1;
            if (pick(2)) {
                static const float divisors[] = {2.0f, -4.0f, 0.5f, 8.0f};
                remember(add(21, t, {valueOf(t), constant(divisors[pick(4)])}), t);
            } else {
                remember(add(40, t, {add(35, t, {valueOf(t)})}), t);
            }
            break;
        }
        case 5: {
            const uint32_t t = randomFloatType();
            remember(add(47, t, {valueOf(t), valueOf(t), valueOf(t)}), t);
            break;
        }
        case 6: {
            // Vectors: construction from two parts, swizzles, cross and dot products.
            const uint32_t a = 1 + pick(3);
            const uint32_t b = 1 + pick(4 - a);
            remember(add(13, corpusFloatType(a + b), {valueOf(corpusFloatType(a)), valueOf(corpusFloatType(b))}),
                     corpusFloatType(a + b));
            const uint32_t from = randomFloatType();
            const uint32_t to = 1 + pick(4);
            uint16_t selector = 0;
            for (uint32_t j = 0; j < to; ++j) {
                selector = static_cast<uint16_t>(selector | pick(corpusComponents(from)) << (2 * j));
            }
            remember(add(16, corpusFloatType(to), {valueOf(from), selector}), corpusFloatType(to));
            if (pick(2)) {
                remember(add(25, corpusFloatType(3), {valueOf(corpusFloatType(3)), valueOf(corpusFloatType(3))}),
                         corpusFloatType(3));
            }
            break;
        }
        case 7: {
            // Comparisons and logic, then a choice by the condition.
            static const uint32_t compares[] = {29, 30, 31, 32, 33, 34};
            remember(add(compares[pick(6)], corpusBool, {valueOf(corpusFloat1), valueOf(corpusFloat1)}), corpusBool);
            if (pick(2)) {
                remember(add(26 + pick(2), corpusBool, {valueOf(corpusBool), valueOf(corpusBool)}), corpusBool);
            } else {
                remember(add(28, corpusBool, {valueOf(corpusBool)}), corpusBool);
            }
            const uint32_t t = randomFloatType();
            remember(add(9, t, {valueOf(corpusBool, true), valueOf(t, true), valueOf(t, true)}), t);
            break;
        }
        case 8: {
            // Integers stay small: sums and products by small constants are exact as floats.
            const uint16_t i = add(17, corpusInt1, {valueOf(corpusFloat1)});
            remember(i, corpusInt1);
            const uint16_t j = add(pick(2) ? 18 : 19, corpusInt1, {i, valueOf(corpusInt1)});
            remember(j, corpusInt1);
            const uint16_t k = add(20, corpusInt1, {j, add(0, corpusInt1, {}, {static_cast<uint32_t>(static_cast<int32_t>(pick(9)) - 4)})});
            remember(k, corpusInt1);
            remember(add(17, corpusFloat1, {k}), corpusFloat1);
            break;
        }
        case 9: {
            // Random numbers between 0 and x.
            remember(add(50, corpusFloat1, {valueOf(corpusFloat1, true)}), corpusFloat1, false);
            break;
        }
        case 10: {
            // The texture at a position of a few texture sizes around the origin.
            m_graph->sampled = true;
            const uint16_t pos = add(20, corpusFloatType(2), {valueOf(corpusFloatType(2), true), add(0, corpusFloatType(2), {}, {corpusBits(0.01f), corpusBits(-0.0075f)})});
            const bool colour = pick(2) == 0;
            remember(add(colour ? 52 : 51, colour ? corpusFloatType(4) : corpusFloat1, {pos, 0, static_cast<uint16_t>(m_graph->samplingOptions)}),
                     colour ? corpusFloatType(4) : corpusFloat1);
            break;
        }
        case 11: {
            // A variable of class 1, 2 or 3 written and read back in sequence.
            const uint32_t t = randomFloatType();
            const uint32_t cls = pick(3);
            const uint16_t slot = nextVariable(t);
            const uint16_t w = add(6 + cls, t, {valueOf(t, true), slot});
            const uint16_t r = add(3 + cls, t, {slot});
            remember(add(12, t, {w, r}), t, false);
            break;
        }
        case 12:
        case 13: branchWrite(); break;
        case 14: countedLoop(); break;
        default: {
            // A draw only in one branch.
            const uint16_t draw = add(50, corpusFloat1, {valueOf(corpusFloat1, true)});
            const uint16_t other = valueOf(corpusFloat1, true);
            const uint16_t cond = valueOf(corpusBool, true);
            remember(add(9, corpusFloat1, pick(2) ? std::vector<uint16_t>{cond, draw, other} : std::vector<uint16_t>{cond, other, draw}),
                     corpusFloat1, false);
            break;
        }
        }
    }

    uint16_t nextVariable(uint32_t type)
    {
        const uint16_t slot = m_nextSlot;
        m_nextSlot = static_cast<uint16_t>(m_nextSlot + corpusComponents(type));
        return slot;
    }

    // v = init; if (c) v = a (a random draw now and then); result: the branch's value plus v.
    void branchWrite()
    {
        const uint32_t t = corpusFloat1;
        const uint16_t slot = nextVariable(t);
        const uint16_t init = add(8, t, {valueOf(t, true), slot});
        const uint16_t a = pick(2) ? add(50, t, {valueOf(t, true)}) : valueOf(t, true);
        const uint16_t write = add(8, t, {a, slot});
        const uint16_t keep = add(5, t, {slot});
        const uint16_t cond = valueOf(corpusBool, true);
        const uint16_t choice = pick(2) ? add(9, t, {cond, write, keep}) : add(9, t, {cond, keep, write});
        const uint16_t after = add(12, t, {choice, add(5, t, {slot})});
        const uint16_t both = add(18, t, {choice, after});
        remember(add(12, t, {init, both}), t, false);
    }

    // acc = 0; v = 0; loop until v >= n: acc = acc + f(v, outer values); v = v + 1.
    void countedLoop()
    {
        const uint32_t t = corpusFloat1;
        const uint16_t v = nextVariable(t);
        const uint16_t acc = nextVariable(t);
        const uint16_t zero = constant(0.0f);
        const uint16_t initV = add(8, t, {zero, v});
        const uint16_t initAcc = add(8, t, {zero, acc});
        const uint16_t init = add(12, t, {initV, initAcc});
        const uint16_t readV = add(5, t, {v});
        const uint16_t term = add(pick(2) ? 20 : 18, t, {readV, valueOf(t, true)});
        const uint16_t sum = add(18, t, {add(5, t, {acc}), pick(3) == 0 ? add(50, t, {term}) : term});
        const uint16_t writeAcc = add(8, t, {sum, acc});
        const uint16_t nextV = add(8, t, {add(18, t, {add(5, t, {v}), constant(1.0f)}), v});
        const uint16_t body = add(12, t, {writeAcc, nextV});
        const uint16_t exit = add(32, corpusBool, {body, constant(static_cast<float>(1 + pick(5)))});
        const uint32_t limit = pick(4) == 0 ? 1 + pick(3) : 32;
        const uint16_t loop = add(11, t, {init, exit, body}, {limit});
        remember(add(12, t, {loop, add(5, t, {acc})}), t, false);
    }

    // One output component: an exact scalar, or a transcendental of a clamped exact scalar.
    uint16_t outputComponent(CorpusBound& bound)
    {
        const uint16_t any = valueOfAny();
        const uint16_t x = scalarOf(any, m_lastType);
        const uint32_t kind = pick(12);
        auto clamp = [&](float lo, float hi) { return add(48, corpusFloat1, {add(49, corpusFloat1, {x, constant(lo)}), constant(hi)}); };
        switch (kind) {
        case 0: bound = {2e-5, 0}; return add(38 + pick(2), corpusFloat1, {clamp(-20.0f, 20.0f)});
        case 1: bound = {1e-5, 0}; return add(pick(2) ? 41 : 53, corpusFloat1, {clamp(0.01f, 1000.0f)});
        case 2: bound = {0, 1e-6}; return add(42, corpusFloat1, {clamp(-20.0f, 20.0f)});
        case 3: bound = {0, 1e-6}; return add(43, corpusFloat1, {clamp(-30.0f, 30.0f)});
        case 4: {
            // Every quadrant, never the origin: y = +-(|w| + 1/8).
            bound = {3e-4, 0};
            uint16_t y = add(18, corpusFloat1, {add(35, corpusFloat1, {valueOf(corpusFloat1, true)}), constant(0.125f)});
            if (pick(2)) {
                y = add(23, corpusFloat1, {y});
            }
            return add(45, corpusFloat1, {add(13, corpusFloatType(2), {x, y})});
        }
        default: bound = {}; return x;
        }
    }

    uint16_t valueOfAny()
    {
        const CorpusValue value = m_values[pick(static_cast<uint32_t>(m_values.size()))];
        const uint16_t row = value.row;
        const uint32_t type = value.type;
        if (type == corpusBool) {
            m_lastType = corpusFloat1;
            return add(9, corpusFloat1, {row, constant(1.0f), constant(-1.0f)});
        }
        if (type == corpusInt1) {
            m_lastType = corpusFloat1;
            return add(17, corpusFloat1, {row});
        }
        m_lastType = type;
        return row;
    }

    std::mt19937 m_rng;
    CorpusGraph* m_graph = nullptr;
    std::vector<CorpusValue> m_values;
    std::vector<bool> m_effects;  // per row: the row or one it reads has an effect
    uint16_t m_nextSlot = 0;
    uint32_t m_lastType = corpusFloat1;
};

// The texture of a graph in the three forms the paths read: the interpreter's sampled
// texture, the operation evaluator's item and the descriptor word of the compiler's texture
// table; the texels are 8 x 32 in the tiled layout.
struct CorpusTexture {
    Vornik::QuelmCpu::SampledTexture texture;
    std::vector<uint8_t> texels;
    LinkerTest::EvaluatorItem item;
    uint32_t descriptor = 0;

    explicit CorpusTexture(const CorpusGraph& g)
    {
        using Vornik::QuelmCpu::TexelFormat;
        static const TexelFormat formats[] = {TexelFormat::Unorm16, TexelFormat::Float32, TexelFormat::Unorm8, TexelFormat::Float32};
        static const uint32_t descriptors[] = {0, 1u << 21, 1, 1 | (1u << 20)};
        const uint32_t widthLog2 = 3, heightLog2 = 5;
        texture.widthLog2 = widthLog2;
        texture.heightLog2 = heightLog2;
        texture.format = formats[g.textureFormat];
        texture.color = g.textureFormat >= 2;
        texture.clamp = (g.samplingOptions & 2) != 0;
        descriptor = descriptors[g.textureFormat];
        texels.resize(Vornik::QuelmCpu::tiledTexelCount(widthLog2, heightLog2) * texture.texelBytes());
        for (std::size_t i = 0; i < texels.size(); ++i) {
            texels[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
        }
        if (texture.format == TexelFormat::Float32) {
            for (std::size_t i = 0; i + 4 <= texels.size(); i += 4) {
                const float f = static_cast<float>(i % 97) / 13.0f;
                std::memcpy(&texels[i], &f, 4);
            }
        }
        texture.texels = texels.data();
        item.width = static_cast<float>(1u << widthLog2);
        item.height = static_cast<float>(1u << heightLog2);
        item.masks = {(1u << widthLog2) - 1, (1u << heightLog2) - 1, (1u << widthLog2) - 1, (1u << heightLog2) - 1};
        item.rowShift = std::max(widthLog2, 2u);
        item.texels = texels;
    }
};

LinkerTest::FunctionBlockBuilder corpusBlock(const CorpusGraph& g)
{
    LinkerTest::FunctionBlockBuilder b;
    for (const CorpusRow& row : g.rows) {
        b.row(row.kind, row.type, row.fields, row.words);
    }
    return b;
}

uint32_t corpusOutputComponents(const CorpusGraph& g)
{
    return corpusComponents(g.rows.back().type);
}

struct CorpusRun {
    bool ok = false;
    std::string error;
    std::vector<uint32_t> values;
};

CorpusRun corpusInterpret(const CorpusGraph& g)
{
    CorpusRun run;
    auto block = corpusBlock(g);
    const auto reader = block.read();
    PT::FakeLink link;
    const CorpusTexture texture(g);
    if (g.sampled) {
        link.samplerFlags_ = {static_cast<uint8_t>(texture.texture.color ? 1 : 0)};
    }
    const PT::Written written = PT::writeProgram(link, std::vector<Vuv::ParameterEntry>(reader.entries().begin(), reader.entries().end()));
    if (!written.ok) {
        run.error = "program writer: " + written.error;
        return run;
    }
    std::map<uint32_t, uint32_t> inputSlots;
    for (const auto& [uid, words] : g.inputs) {
        inputSlots.emplace(uid, static_cast<uint32_t>(inputSlots.size() * 4));
    }
    const std::vector<uint32_t> words = PT::linkSlots(written, inputSlots);
    std::vector<uint32_t> slots(PT::SlotCount, 0);
    for (const auto& [uid, values] : g.inputs) {
        std::copy(values.begin(), values.end(), slots.begin() + inputSlots.at(uid));
    }
    const auto program = Vornik::QuelmCpu::FunctionProgram::verify(words, run.error);
    if (!program) {
        run.error = "program: " + run.error;
        return run;
    }
    std::vector<Vornik::QuelmCpu::SampledTexture> samplers;
    if (g.sampled) {
        samplers.push_back(texture.texture);
    }
    Vornik::QuelmCpu::ProgramEnvironment env{slots, samplers, g.seed, g.purpose};
    Vornik::QuelmCpu::ProgramResult result;
    run.ok = program->run(env, result, run.error);
    run.values = result.values;
    return run;
}

// The native run lays its slot block out as the interpreter's.
static_assert(PT::SlotCount <= SseRunMemory::slotWords);

// Native code of the graph. The translated operations run on the operation evaluator
// first: a translation that does not finish there is reported instead of being run (its
// native code would not return either), and its values tell a translation fault (the
// evaluator agrees with the native code) from a code generation fault (it agrees with the
// interpreter).
CorpusRun corpusNative(const CorpusGraph& g, uint32_t mode, uint32_t sse41, std::string& structure,
                       std::vector<uint32_t>& evaluated)
{
    CorpusRun run;
    SseTestFunction f(mode, sse41);
    auto block = corpusBlock(g);
    const auto reader = block.read();
    const CorpusTexture texture(g);
    const uint32_t table[] = {texture.descriptor};
    if (g.sampled) {
        f.c().setTextures(TextureView{1, table});
    }
    f.c().compileFunction(reader, static_cast<int32_t>(g.purpose), 0);
    LinkerTest::EvaluatorMemory reference;
    if (g.sampled) {
        reference.items.push_back(texture.item);
    }
    for (const auto& [uid, words] : g.inputs) {
        reference.parameters[uid] = words;
    }
    reference.seed = g.seed;
    const LinkerTest::EvaluationResult translated =
        LinkerTest::evaluateOperations(f.unit().operations, f.unit().constants, reference, sse41 == 1, 1u << 22);
    if (!translated.completed) {
        run.error = "translated operations do not finish on the evaluator: " + translated.error;
        return run;
    }
    for (uint32_t j = 0; j < corpusOutputComponents(g); ++j) {
        evaluated.push_back(reference.outputs[j]);
    }
    f.compile();
    for (const std::string& p : f.problems()) {
        structure += p + "\n";
    }
    SseSlotLayout layout;
    layout.base1 = PT::BindingBase;
    layout.base2 = PT::Class2Base;
    layout.base3 = PT::Class3Base;
    SseRunMemory memory;
    for (const auto& [uid, words] : g.inputs) {
        const auto slot = static_cast<uint32_t>(layout.inputSlots.size() * 4);
        layout.inputSlots[uid] = slot;
        for (uint32_t j = 0; j < 4; ++j) {
            memory.slots()[slot + j] = words[j];
        }
    }
    memory.setSeed({g.seed, g.seed, g.seed, g.seed});
    if (g.sampled) {
        const LinkerTest::EvaluatorItem& item = texture.item;
        memory.setItem(0, texture.texels,
                       {corpusBits(item.width), corpusBits(item.height), corpusBits(item.width), corpusBits(item.height),
                        item.masks[0], item.masks[1], item.masks[2], item.masks[3], item.rowShift, 0, item.rowShift, 0});
    }
    const SseCallReport report = f.executable(layout)->call(mode, memory);
    structure += report.problems;
    for (uint32_t j = 0; j < corpusOutputComponents(g); ++j) {
        run.values.push_back(memory.outputWord(j));
    }
    run.ok = true;
    return run;
}

struct CorpusTarget {
    uint32_t mode;
    uint32_t sse41;
};
constexpr CorpusTarget corpusTargets[] = {{1, 1}, {1, 0}, {3, 1}, {3, 0}};

// Empty when the native code of every target agrees with the interpreter on every
// component within its bound (non-finite expected values are excluded: their semantics
// differ by design) and the targets agree with each other bit for bit (NaNs of any payload
// count as equal).
std::string corpusCompare(const CorpusGraph& g)
{
    const CorpusRun expected = corpusInterpret(g);
    if (!expected.ok) {
        return "interpreter: " + expected.error + "\n";
    }
    const uint32_t n = corpusOutputComponents(g);
    if (expected.values.size() < n) {
        return "interpreter gave " + std::to_string(expected.values.size()) + " values for " + std::to_string(n) + " components\n";
    }
    std::ostringstream out;
    std::vector<uint32_t> firstBits;
    for (const CorpusTarget& target : corpusTargets) {
        std::string structure;
        std::vector<uint32_t> evaluated;
        const CorpusRun native = corpusNative(g, target.mode, target.sse41, structure, evaluated);
        const std::string where = "mode " + std::to_string(target.mode) + " sse41 " + std::to_string(target.sse41) + ": ";
        if (!native.ok) {
            return where + "native: " + native.error + "\n";
        }
        if (!structure.empty()) {
            out << where << structure;
        }
        for (uint32_t j = 0; j < n; ++j) {
            const float want = corpusFloat(expected.values[j]);
            const float got = corpusFloat(native.values[j]);
            if (!firstBits.empty() && firstBits[j] != native.values[j] && !(std::isnan(got) && std::isnan(corpusFloat(firstBits[j])))) {
                out << where << "component " << j << " 0x" << std::hex << native.values[j] << " differs from the first target's 0x"
                    << firstBits[j] << std::dec << "\n";
            }
            if (!std::isfinite(want)) {
                continue;
            }
            const CorpusBound& b = g.bounds[j];
            const double allowed = std::max(b.absolute, b.relative * std::fabs(want));
            const bool same = allowed == 0 ? (got == want) : std::fabs(double(got) - double(want)) <= allowed;
            if (!same) {
                out << where << "component " << j << ": native " << got << " (0x" << std::hex << native.values[j]
                    << "), interpreter " << want << " (0x" << expected.values[j] << "), evaluator of the translation 0x"
                    << evaluated[j] << std::dec << "\n";
            }
        }
        if (firstBits.empty()) {
            firstBits = native.values;
        }
    }
    return out.str();
}

// What kind of failure a comparison reports, per component: a divergence from the
// interpreter, a difference between targets, or a translation that does not finish.
std::set<std::string> corpusFailureKinds(const std::string& report)
{
    std::set<std::string> kinds;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("component ");
        if (line.find("do not finish") != std::string::npos) {
            kinds.insert("unfinished");
        } else if (at != std::string::npos) {
            const std::string component = line.substr(at, line.find_first_of(":  ", at + 10) - at);
            kinds.insert(component + (line.find("differs") != std::string::npos ? " targets" : " interpreter"));
        } else if (!line.empty()) {
            kinds.insert(line);
        }
    }
    return kinds;
}

// Drops rows the failure does not need: every row that is not a constant or an input is
// replaced by a constant of its type; kept when the case still fails the same way.
CorpusGraph corpusShrink(CorpusGraph g)
{
    const std::set<std::string> failure = corpusFailureKinds(corpusCompare(g));
    bool progress = true;
    while (progress) {
        progress = false;
        for (std::size_t r = 0; r + 1 < g.rows.size(); ++r) {
            CorpusGraph t = g;
            const CorpusRow victim = t.rows[r];
            if (victim.kind == 0 || victim.kind == 2) {
                continue;
            }
            // Ones rather than zeros: a zero would bring in divergences of its own (0 / 0).
            const uint32_t one = victim.type == corpusInt1 ? 1u : corpusBits(1.0f);
            CorpusRow replacement{0, victim.type, {}, std::vector<uint32_t>(corpusComponents(victim.type), one)};
            if (victim.type == corpusBool) {
                replacement.fields = {1};
                replacement.words.clear();
            }
            t.rows[r] = replacement;
            std::string result;
            try {
                result = corpusCompare(t);
            } catch (const std::exception& e) {
                result = e.what();
            }
            // Kept only when it still fails the same way (a different failure is another case).
            if (!result.empty() && corpusFailureKinds(result) == failure) {
                g = t;
                progress = true;
            }
        }
    }
    return g;
}

// A case in the form describe() prints it; the rows it leaves out (the output does not reach
// them) become constants.
CorpusGraph corpusParse(const std::string& text)
{
    CorpusGraph g;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "purpose") {
            in >> g.purpose >> word >> g.seed;
        } else if (word == "texture") {
            in >> word >> g.textureFormat >> word >> g.samplingOptions;
        } else if (word == "input") {
            uint32_t uid = 0;
            in >> uid >> word;
            std::array<uint32_t, 4>& words = g.inputs[uid];
            for (uint32_t& w : words) {
                in >> std::hex >> w;
            }
        } else if (!word.empty()) {
            const auto index = static_cast<std::size_t>(std::stoul(word));
            g.rows.resize(index, CorpusRow{0, corpusFloat1, {}, {corpusBits(1.0f)}});
            CorpusRow row;
            in >> word >> row.kind >> word >> row.type >> word;
            while (in >> word) {
                if (word.starts_with("0x")) {
                    row.words.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
                } else {
                    const int field = std::stoi(word);
                    row.fields.push_back(field < 0 ? corpusNone : static_cast<uint16_t>(field));
                }
            }
            g.sampled = g.sampled || row.kind == 51 || row.kind == 52;
            g.rows.push_back(row);
        }
    }
    return g;
}

// Shrunk cases of faults found by the corpus, replayed on every run. Each must agree.
const char* const corpusFixedCases[] = {
    // Rounding through 32-bit integers (no SSE4.1) turned a float-to-integer conversion beyond
    // 2^31 into -2^31, where the rounding instruction and programs keep the value.
    // Float to integer (floor), integer product and back; ceil and floor of float3 beyond 2^31,
    // infinite, and just above 2^23.
    "purpose 0 seed 1\n"
    "input 1: 0x4f5b40a9 0x0 0x0 0x0\n"
    "input 3: 0xcf5b40a9 0x7f800000 0x4b000001 0x0\n"
    "0: kind 2 type 4 fields 0x1\n"
    "1: kind 17 type 8 fields 0\n"
    "2: kind 0 type 8 fields 0xfffffffd\n"
    "3: kind 20 type 8 fields 1 2\n"
    "4: kind 17 type 4 fields 3\n"
    "5: kind 2 type 6 fields 0x3\n"
    "6: kind 37 type 6 fields 5\n"
    "7: kind 36 type 6 fields 5\n"
    "8: kind 16 type 4 fields 6 0\n"
    "9: kind 16 type 4 fields 7 1\n"
    "10: kind 16 type 4 fields 7 2\n"
    "11: kind 15 type 7 fields 4 8 9 10\n",
    // The z of a cross product reads the x and y of its operands only; native code also
    // evaluated their z, a select whose then branch draws a random number, so the draw of
    // the output came second.
    "purpose 4 seed 2396564704\n"
    "input 1: 0xbe000000 0x0 0x0 0x0\n"
    "input 3: 0x42968000 0x3f400000 0x80000000 0x0\n"
    "0: kind 2 type 4 fields 0x1\n"
    "1: kind 2 type 6 fields 0x3\n"
    "2: kind 50 type 4 fields 0\n"
    "3: kind 50 type 4 fields 0\n"
    "4: kind 0 type 1 fields 1\n"
    "5: kind 9 type 4 fields 4 3 0\n"
    "6: kind 0 type 5 fields 0x3f800000 0x40000000\n"
    "7: kind 13 type 6 fields 6 5\n"
    "8: kind 25 type 6 fields 1 7\n"
    "9: kind 16 type 4 fields 8 2\n"
    "10: kind 13 type 5 fields 9 2\n",
    // The y of a cross product reads a.z before a.x, as a program does: a draw behind a.z (in
    // the else branch of a select) comes before the draw behind a.x.
    "purpose 0 seed 1254431038\n"
    "0: kind 0 type 4 fields 0x3f800000\n"
    "1: kind 0 type 1 fields 1\n"
    "2: kind 28 type 1 fields 1\n"
    "3: kind 50 type 4 fields 0\n"
    "4: kind 50 type 4 fields 0\n"
    "5: kind 9 type 4 fields 2 0 4\n"
    "6: kind 16 type 5 fields 3 0\n"
    "7: kind 13 type 6 fields 6 5\n"
    "8: kind 0 type 6 fields 0x3f800000 0x3f800000 0x3f800000\n"
    "9: kind 25 type 6 fields 7 8\n"
    "10: kind 16 type 4 fields 9 1\n"
    "11: kind 13 type 5 fields 10 3\n",
};

TEST(DifferentialCorpus, ShrunkCasesAgree)
{
    const SseChildResult child = runInChild([](const std::function<void(const std::string&)>& progress) {
        std::string failures;
        for (const char* text : corpusFixedCases) {
            progress(text);
            const std::string problem = corpusCompare(corpusParse(text));
            if (!problem.empty()) {
                failures += std::string(text) + problem;
            }
        }
        return failures;
    });
    ASSERT_TRUE(child.completed) << "signal " << child.signal << "\n" << child.text;
    EXPECT_EQ(child.text, "");
}

// A draw read inside one branch of a select and also outside it is evaluated at the top level
// by both paths, but in a different order: native code draws in its evaluation order (depth
// first from the output: the then branch's own draw comes first), a program hoists the shared
// draw in front of the select. Both orders are kept; here the two draws trade places.
TEST(DifferentialCorpus, DrawSharedWithABranchComesInEachPathsOrder)
{
    const CorpusGraph g = corpusParse("purpose 4 seed 2483949747\n"
                                      "0: kind 0 type 1 fields 1\n"
                                      "1: kind 0 type 4 fields 0x3f800000\n"
                                      "2: kind 50 type 4 fields 1\n"   // shared draw
                                      "3: kind 47 type 4 fields 1 2 1\n"
                                      "4: kind 50 type 4 fields 1\n"   // the then branch's draw
                                      "5: kind 9 type 4 fields 0 4 3\n"
                                      "6: kind 15 type 7 fields 1 5 2 1\n");
    const SseChildResult child = runInChild([&](const std::function<void(const std::string&)>&) {
        const CorpusRun program = corpusInterpret(g);
        std::ostringstream out;
        if (!program.ok) {
            return "interpreter: " + program.error;
        }
        for (const CorpusTarget& target : corpusTargets) {
            std::string structure;
            std::vector<uint32_t> evaluated;
            const CorpusRun native = corpusNative(g, target.mode, target.sse41, structure, evaluated);
            if (!native.ok || native.values[1] != program.values[2] || native.values[2] != program.values[1] ||
                native.values[1] == native.values[2]) {
                out << "mode " << target.mode << " sse41 " << target.sse41 << ": native " << corpusFloat(native.values[1]) << " "
                    << corpusFloat(native.values[2]) << ", program " << corpusFloat(program.values[1]) << " "
                    << corpusFloat(program.values[2]) << " " << native.error << structure << "\n";
            }
        }
        return out.str();
    });
    ASSERT_TRUE(child.completed) << "signal " << child.signal << "\n" << child.text;
    EXPECT_EQ(child.text, "");
}

// Seeds whose graphs still diverge through open faults, each with its cause. They must keep
// failing; one that agrees leaves this list. None is open in the first 20,000 seeds.
const std::set<uint32_t> corpusOpenSeeds = {};

// Seeds beyond the CI size whose class-2 variables lie above word 16: with 16 words per class
// their writes landed on class-3 words (the random state, loop counters) of the slot block.
const std::vector<uint32_t> corpusHighSlotSeeds = {4723, 9791, 16548, 16688, 17690, 18997};

// Runs the seeds in a forked child; failures come back shrunk.
void corpusBatch(const std::vector<uint32_t>& seeds)
{
    const std::size_t count = seeds.size();
    const SseChildResult child = runInChild([&](const std::function<void(const std::string&)>& progress) {
        std::string failures;
        for (const uint32_t seed : seeds) {
            progress("seed " + std::to_string(seed));
            const CorpusGraph g = CorpusGenerator(seed).generate();
            if (count == 1) {
                std::fprintf(stderr, "%s", g.describe().c_str());
            }
            const std::string problem = corpusCompare(g);
            if (corpusOpenSeeds.contains(seed)) {
                if (problem.empty()) {
                    failures += "seed " + std::to_string(seed) + " agrees now: take it off the open list\n";
                } else if (count == 1) {
                    // Replaying one open seed shows its shrunk case for the diagnosis.
                    const CorpusGraph small = corpusShrink(g);
                    std::fprintf(stderr, "open seed: %sshrunk to:\n%s%s", problem.c_str(), small.describe().c_str(),
                                 corpusCompare(small).c_str());
                }
                continue;
            }
            if (!problem.empty()) {
                // Reported before shrinking, so a crash while shrinking loses nothing.
                progress("failure of seed " + std::to_string(seed) + ": " + problem);
                const CorpusGraph small = corpusShrink(g);
                failures += "seed " + std::to_string(seed) + ": " + problem + "shrunk to:\n" + small.describe() +
                            corpusCompare(small);
            }
        }
        return failures;
    });
    if (!child.completed) {
        const std::size_t last = child.text.rfind("progress ");
        ADD_FAILURE() << "child died with signal " << child.signal << " at "
                      << (last == std::string::npos ? std::string("start") : child.text.substr(last + 9)) << "\n"
                      << child.text;
        return;
    }
    EXPECT_EQ(child.text, "");
}

TEST(DifferentialCorpus, NativeCodeAgreesWithTheInterpreter)
{
    // CI size; VORNIK_CORPUS_COUNT runs a larger corpus (from seed VORNIK_CORPUS_FIRST),
    // VORNIK_CORPUS_SEED replays one seed.
    uint32_t first = 1, count = 100;
    if (const char* larger = std::getenv("VORNIK_CORPUS_COUNT")) {
        count = static_cast<uint32_t>(std::strtoul(larger, nullptr, 10));
    }
    if (const char* from = std::getenv("VORNIK_CORPUS_FIRST")) {
        first = static_cast<uint32_t>(std::strtoul(from, nullptr, 10));
    }
    if (const char* only = std::getenv("VORNIK_CORPUS_SEED")) {
        first = static_cast<uint32_t>(std::strtoul(only, nullptr, 10));
        count = 1;
    }
    // One child per 5,000 seeds: a child has two minutes before its alarm ends it.
    for (uint32_t done = 0; done < count;) {
        std::vector<uint32_t> seeds(std::min<uint32_t>(5000, count - done));
        std::iota(seeds.begin(), seeds.end(), first + done);
        corpusBatch(seeds);
        done += static_cast<uint32_t>(seeds.size());
    }
}

TEST(DifferentialCorpus, VariablesAboveSixteenWordsKeepTheirClass)
{
    corpusBatch(corpusHighSlotSeeds);
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
