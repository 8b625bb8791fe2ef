// Random numbers (node kind 50) and texture sampling (kinds 51 and 52) of the function
// translation.

#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/CompilerBase.h"
#include "linker/dyncl/translation/ComponentGraph.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/dyncl/translation/NodeTranslator.h"
#include "package/io/assembly/ParameterBlockReader.h"

#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

namespace {

// These are numbers in the compiler's constant table, passed to `namedConstant` and
// `m_lower.constant`, not the values themselves. `SampleOne` is entry 5, for instance, so the
// numbers must stay in step with that table.
enum SamplingConstant : uint32_t {
    SampleHalf = 4,
    SampleOne = 5,
    SampleThird = 7,
    SampleInverse255 = 8,
    SampleInverse32767 = 10,
    RandomUnitScale = 50,   // 2^-24
    TileLowX = 51,          // lane masks of the 4 x 16 tile address
    TileLowY = 52,
    TileHighX = 53,
    TileHighY = 54,
};

// Each generator takes two consecutive `MemGeneratorConstant` slots, multiplier at 2k and
// increment at 2k + 1, so purposes 0 to 11 use slots 0 to 23.
constexpr uint32_t generatorCount = 12;
// Function input 8 holds the pixel position of pixel functions.
constexpr uint32_t pixelPositionInput = 8;
constexpr uint32_t purposePixel = 1;

// MemSampler slots of the current image item.
constexpr uint32_t samplerSize = 16;
// The masks serve twice: ANDed with a texel coordinate they wrap it, and converted to float they
// are the upper limit when clamping.
constexpr uint32_t samplerMasks = 32;
constexpr uint32_t samplerShifts = 48;

// Texel formats of the CPU sampling: 8-bit channels, 16-bit channels, floats.
constexpr uint32_t formatUnorm8 = 0;
// The format values double as the log2 of the bytes per channel: `fetchTexel` computes 1u <<
// format, giving 1, 2 and 4 bytes. Renumbering them would change the gather stride.
constexpr uint32_t formatUnorm16 = 1;
constexpr uint32_t formatFloat = 2;

// Sample node options (data word 1).
constexpr uint32_t sampleBilinear = 0x1;
constexpr uint32_t sampleClamped = 0x2;
// Texture descriptor: bit 0 colour, bits 20 and 21 the texel format.
constexpr uint32_t descriptorColor = 0x1;
constexpr uint32_t descriptorFormatLow = 1u << 20;
constexpr uint32_t descriptorFormatHigh = 1u << 21;

// Usage flags of sampling: nearest or bilinear, moved up by 2 when clamped.
constexpr uint32_t usageNearest = 0x1000;
// With the shift for clamping, the four modes get separate bits: nearest 0x1000, bilinear 0x2000,
// nearest clamped 0x4000, bilinear clamped 0x8000.
constexpr uint32_t usageBilinear = 0x2000;

constexpr uint32_t integerUniform = RecordFlag::ClassInteger | RecordFlag::Uniform;

} // namespace

// Emits the operations that give the random state its first value, which `randomValue` later
// loads, advances and stores back. For purposes other than pixel the seed is stored unchanged;
// pixel functions hash their position into it, so that different pixels start from different
// states.
void NodeTranslator::initRandomState(uint32_t stateVariable)
{
    const uint32_t width = m_compiler.defaultWidth();
    m_compiler.addUsage(Usage::Random | Usage::Slots);
    // Slot class 3 here must match the class used by the store below and by the load and store in
    // `randomValue`, or they would address different variables.
    m_compiler.claimSlot(3, stateVariable, 1, 2, 2);
    m_compiler.claimSlot(3, stateVariable, 1, 2, 1);
    uint32_t h = m_compiler.loadSlot(width, MemoryKind::MemSeed, 0, integerUniform);
    if (m_compiler.unit().state.purpose == purposePixel) {
        // Jenkins' one-at-a-time hash of the seed and the pixel position.
        const auto mix = [&](uint32_t value, uint32_t shiftLeft, uint32_t shiftRight) {
            // The immediate travels in the second operand position of `unary`, so this is value +
            // (value << shiftLeft), followed by an xor with the sum shifted right.
            value = m_lower.binary(OpCode::IAdd, value, m_lower.unary(OpCode::ShlImm, value, shiftLeft));
            return m_lower.binary(OpCode::Xor, value, m_lower.unary(OpCode::ShrImm, value, shiftRight),
                                  RecordFlag::ClassInteger);
        };
        // The seed takes the place of the first hashed word, so each pass mixes what is already
        // there before adding the next position word. The mix after the loop then covers the last
        // word added.
        for (uint32_t lane = 0; lane < 2; ++lane) {
            const uint32_t slot = packSlot(pixelPositionInput, lane);
            const uint32_t word = m_compiler.loadSlot(width, MemoryKind::MemInput, slot, RecordFlag::Uniform);
            h = m_lower.binary(OpCode::IAdd, mix(h, 10, 6), word);
        }
        h = mix(h, 10, 6);
        // The final avalanche of the hash: the 3/11 mix and the shift by 15 spread the last input
        // over the whole word. Neighbouring pixels would otherwise start from related states.
        h = mix(h, 3, 11);
        h = m_lower.binary(OpCode::IAdd, h, m_lower.unary(OpCode::ShlImm, h, 15));
    }
    m_lower.storeClassSlot(3, h, packSlot(stateVariable, 0));
}

// Emits one step of a linear congruential generator, s * a + c modulo 2^32, stores the new state
// and returns a number from it multiplied by `scale`. Every call emits another load and store of
// the state, so the order in which random nodes are translated decides which number each of them
// gets.
uint32_t NodeTranslator::randomValue(const ComponentEntry& entry, uint32_t scale)
{
    const uint32_t width = m_compiler.defaultWidth();
    const FunctionState& state = m_compiler.unit().state;
    const uint32_t k = state.purpose;
    if (k >= generatorCount)
        throw std::out_of_range("no random generator for function purpose " + std::to_string(k));
    // Without a branch context the mask is `noOperation` and the plain step is emitted, which
    // saves the extra AND and addition.
    const uint32_t mask = entry.branchContext ? branchMask(entry) : noOperation;
    uint32_t multiplier = m_compiler.loadSlot(width, MemoryKind::MemGeneratorConstant, 2 * k, integerUniform);
    if (mask != noOperation) // a - 1: the masked step below adds the state back
        multiplier = m_lower.binary(OpCode::IAdd, multiplier, m_compiler.allOnesValue());
    const uint32_t packed = packSlot(state.randomState, 0);
    const uint32_t s = m_lower.loadClassSlot(3, packed, RecordFlag::ClassInteger);
    uint32_t t = integerMultiply(s, multiplier);
    const uint32_t increment = m_compiler.loadSlot(width, MemoryKind::MemGeneratorConstant, 2 * k + 1, integerUniform);
    t = m_lower.binary(OpCode::IAdd, t, increment);
    // With a - 1 as multiplier, t is s * (a - 1) + c. An all-ones mask gives s + t = s * a + c,
    // the full step; a zero mask gives s. For s = 10, a = 5, c = 3: t = 43 and the new state is
    // 53, which equals 10 * 5 + 3.
    if (mask != noOperation) // where the branch is not taken the state stays s
        t = m_lower.binary(OpCode::IAdd, s, m_lower.binary(OpCode::And, t, mask));
    m_lower.storeClassSlot(3, t, packed);
    // A unit value in [0, 1) from the top 24 bits.
    const uint32_t low24 = m_lower.unary(OpCode::ShlImm, t, 8);
    uint32_t unit;
    // Shifting left by 8 dropped the state's high byte, so bits 1 to 23 become a float mantissa
    // here. Or-ing in the bits of 1.0 gives a number in [1, 2), and subtracting 1 moves it to [0,
    // 1): mantissa 0x400000 reads as 1.5 and yields 0.5.
    if (k != 0) {
        const uint32_t mantissa = m_lower.unary(OpCode::ShrImm, low24, 9);
        const uint32_t one = m_lower.constant(SampleOne);
        unit = m_lower.binary(OpCode::Sub, m_lower.binary(OpCode::Or, mantissa, one), one);
    } else {
        // Purpose 0 keeps all 24 low bits and converts them as an integer. A float holds 24-bit
        // integers exactly, so the largest result is (2^24 - 1) / 2^24, still below 1.
        const uint32_t whole = m_lower.unary(OpCode::IntToFloat, m_lower.unary(OpCode::ShrImm, low24, 8));
        unit = m_lower.binary(OpCode::Mul, whole, m_lower.constant(RandomUnitScale));
    }
    return m_lower.binary(OpCode::Mul, unit, scale);
}

// The components of one sample node share a group, and the first one translated emits the sampling
// and caches its operation number. The others only pick their lane, so the texture is read once
// however many components are used.
uint32_t NodeTranslator::sampledComponent(ComponentEntry& entry, const Vuv::ParameterEntry& node, uint32_t j)
{
    ComponentGroup& group = *entry.group;
    if (group.cachedValue == noOperation)
        group.cachedValue = sampleTexture(group, node);
    if (j == 0)
        return group.cachedValue;
    // Selector j puts lane j into lane 0, where a component's value is expected; component 0 is
    // already there and needs no shuffle.
    return m_compiler.appendOperation(OpCode::Shuffle, m_compiler.defaultWidth(), group.cachedValue, noOperation,
                                      noOperation, j);
}

// Emits the sampling for a whole group and returns a value with the components in its lanes. It
// settles the cases that need no texel first, then takes either the single `Sample` operation or
// the tile-addressed gathers, and both paths end in `adjustSampledTexel`.
uint32_t NodeTranslator::sampleTexture(ComponentGroup& group, const Vuv::ParameterEntry& node)
{
    const ComponentEntry& first = group.entries[0];
    // This test must come before the descriptor lookup, because `textureIndex` need not be a valid
    // index into the table when nothing is bound.
    if (first.inputCount == 0) // no texture bound at that index
        return m_compiler.zeroValue();
    const uint32_t textureIndex = node.value[0];
    const uint32_t descriptor = m_compiler.textures().table[textureIndex];
    const bool color = (descriptor & descriptorColor) != 0;
    const bool fourComponents = group.componentCount == 4;
    const auto needed = [&](uint32_t c) { return (group.entries[c].flags & EntryFlag::Translate) != 0; };
    // `fourComponents` is tested first because `needed` indexes the group's entries, and a
    // one-component group has no entries 1 and 2.
    if (fourComponents && !color && !needed(0) && !needed(1) && !needed(2))
        return m_compiler.namedConstant(SampleOne, 4); // only the alpha of a gray texture

    const uint32_t u = in(first, 0);
    const uint32_t v = in(first, 1);
    const uint32_t coordinates = m_compiler.appendOperation(OpCode::UnpackLo32, 2, u, v, noOperation, 0,
                                                            RecordFlag::ClassFloat);
    const uint32_t options = node.value[1];
    const bool bilinear = (options & sampleBilinear) != 0;
    const bool clamped = (options & sampleClamped) != 0;
    m_compiler.addUsage((bilinear ? usageBilinear : usageNearest) << (clamped ? 2 : 0));
    FunctionContext* context = m_compiler.context().context;
    const uint32_t slot = context ? context->samplerSlot(textureIndex) : textureIndex;
    if (m_compiler.available(OpCode::Sample)) {
        // Shader backends sample with the texture unit: one operation, filtered and addressed.
        const uint32_t sampling = (bilinear ? 1u : 0u) << RecordFlag::SamplingShift |
                                  (clamped ? 1u : 0u) << (RecordFlag::SamplingShift + 1);
        const uint32_t h = m_compiler.appendOperation(OpCode::Sample, 4, coordinates, noOperation, noOperation, slot,
                                                      sampling);
        std::vector<uint32_t>& textureFlags = m_compiler.unit().textureFlags;
        if (textureFlags.size() <= slot)
            textureFlags.resize(slot + 1, 0);
        // Flags accumulate by OR, so a texture sampled in several ways keeps the bits of each.
        // Gray, bilinear and wrapped gives 0x20 | 0x4 | 0x8 = 0x2c.
        textureFlags[slot] |= (color ? 0u : 0x20u) | (bilinear ? 0x4u : 0x2u) | (clamped ? 0x10u : 0x8u);
        return adjustSampledTexel(h, group, color);
    }

    // CPU engines: gray textures default to 16-bit channels, colour ones to 8-bit.
    uint32_t format;
    // The two format bits read differently by kind: either one makes a colour texture float, while
    // a gray one is float only with bit 21.
    if (color)
        format = (descriptor & (descriptorFormatLow | descriptorFormatHigh)) ? formatFloat : formatUnorm8;
    else
        format = (descriptor & descriptorFormatHigh) ? formatFloat : formatUnorm16;
    m_compiler.addUsage(Usage::Slots);
    // The `MemSampler` loads in `fetchTexelsFiltered` refer to the currently selected item, so
    // this must be emitted before them.
    m_compiler.appendOperation(OpCode::SelectItem, m_compiler.defaultWidth(), noOperation, noOperation, noOperation,
                               slot);
    return adjustSampledTexel(fetchTexelsFiltered(coordinates, color, format, bilinear, clamped), group, color);
}

uint32_t NodeTranslator::adjustSampledTexel(uint32_t h, const ComponentGroup& group, bool color)
{
    const bool fourComponents = group.componentCount == 4;
    const auto needed = [&](uint32_t c) { return (group.entries[c].flags & EntryFlag::Translate) != 0; };
    if (fourComponents && !color) {
        // Interleaving with ones turns (g, ...) into (g, 1, ..., 1), so alpha is already in lane
        // 3. Shuffle 0x40 then copies lane 0 to lanes 0 to 2 and lane 1 to lane 3, giving (g, g,
        // g, 1); it is skipped when neither green nor blue is read.
        if (needed(3))
            h = m_compiler.appendOperation(OpCode::UnpackLo32, 4, h, m_compiler.namedConstant(SampleOne, 4),
                                           noOperation, 0, RecordFlag::ClassFloat);
        if (needed(1) || needed(2))
            h = m_compiler.appendOperation(OpCode::Shuffle, 4, h, noOperation, noOperation, 0x40);
    } else if (!fourComponents && color) {
        // One component of a colour texture: the mean of red, green and blue.
        const uint32_t blue = m_compiler.appendOperation(OpCode::Shuffle, 4, h, noOperation, noOperation, 2);
        const uint32_t green = m_compiler.appendOperation(OpCode::Shuffle, 4, h, noOperation, noOperation, 1);
        // Only lane 0 counts here: red is already in it, and the shuffles brought green and blue
        // there. For (0.2, 0.4, 0.9) the sum is 1.5 and the result 0.5.
        const uint32_t sum = m_compiler.appendOperation(OpCode::Add, 4, h,
                                                        m_compiler.appendOperation(OpCode::Add, 4, blue, green));
        h = m_compiler.appendOperation(OpCode::Mul, 4, sum, m_compiler.namedConstant(SampleThird, 4));
    }
    return h;
}

uint32_t NodeTranslator::fetchTexelsFiltered(uint32_t coordinates, bool color, uint32_t format, bool bilinear,
                                             bool clamped)
{
    const auto op = [&](OpCode code, uint32_t a, uint32_t b = noOperation, uint32_t immediate = 0) {
        return m_compiler.appendOperation(code, 4, a, b, noOperation, immediate);
    };
    const auto load = [&](uint32_t width, uint32_t slot) {
        return m_compiler.loadSlot(width, MemoryKind::MemSampler, slot, RecordFlag::Uniform);
    };
    const auto constant = [&](uint32_t k) { return m_compiler.namedConstant(k, 4); };

    // Texel coordinates, moved to texel centres for bilinear filtering.
    uint32_t p = op(OpCode::Mul, coordinates, load(2, samplerSize));
    // For nearest sampling, adding zero turns -0.0 into +0.0. The sign bit would otherwise make
    // the next step subtract one and pick texel -1.
    p = bilinear ? op(OpCode::Sub, p, constant(SampleHalf)) : op(OpCode::Add, p, m_compiler.zeroValue());
    // Floor: truncation, one less for negative p.
    const uint32_t truncated = op(OpCode::FloatToInt, p);
    // The arithmetic shift smears the float's sign bit over the word, giving -1 for negative p and
    // 0 otherwise: p = -1.25 truncates to -1 and becomes -2.
    uint32_t i = op(OpCode::IAdd, truncated, op(OpCode::SarImm, p, noOperation, 31));
    uint32_t weights = noOperation;
    if (bilinear) {
        // The weights are taken before clamping or wrapping changes i, so they remain the fraction
        // within the texel pair. At u = 0.5 and size 4, p is 1.5, i is 1 and the weight 0.5.
        weights = op(OpCode::Sub, p, op(OpCode::IntToFloat, i));
        // Subtracting all ones, which is -1, adds one to both coordinates.
        const uint32_t next = op(OpCode::ISub, i, m_compiler.allOnesValue());
        i = op(OpCode::UnpackLo64, i, next); // x0, y0, x1, y1
    }
    if (clamped) {
        // Clamping is done in float. At the left edge x0 = -1 and x1 = 0 both become 0, so the
        // blend returns the edge texel.
        const uint32_t raised = op(OpCode::Max, op(OpCode::IntToFloat, i), m_compiler.zeroValue());
        const uint32_t limits = op(OpCode::IntToFloat, load(4, samplerMasks));
        i = op(OpCode::FloatToInt, op(OpCode::Min, raised, limits));
    }
    // For wrapped sampling this is the repeat: with a mask of 255, -1 becomes 255 and 256 becomes
    // 0.
    i = op(OpCode::And, i, load(bilinear ? 4 : 2, samplerMasks));
    // Tiles of 4 x 16 texels: (x & 3) | (y & 15) << 2 | (x & ~3) << 4 | (y & ~15) << row shift.
    const uint32_t lowX = op(OpCode::And, i, constant(TileLowX));
    const uint32_t lowY = op(OpCode::ShlImm, op(OpCode::And, i, constant(TileLowY)), noOperation, 2);
    uint32_t t = op(OpCode::Or, lowX, lowY);
    const uint32_t highX = op(OpCode::ShlImm, op(OpCode::And, i, constant(TileHighX)), noOperation, 4);
    t = op(OpCode::Or, t, highX);
    // The four parts occupy separate bits, so OR acts as addition. For x = 5, y = 18 and a row
    // shift of 8: 1 | 2 << 2 | 4 << 4 | 16 << 8 = 4169.
    const uint32_t highY = op(OpCode::Shl, op(OpCode::And, i, constant(TileHighY)), load(2, samplerShifts));
    t = op(OpCode::Or, t, highY);
    // Lanes: (x0, y0), (x1, y0), (x1, y1), (x0, y1).
    const uint32_t offsets = op(OpCode::Or, t, op(OpCode::Shuffle, t, noOperation, 0x39));

    uint32_t r;
    if (!bilinear) {
        r = fetchTexel(offsets, 0, color, format);
    } else {
        const uint32_t one = constant(SampleOne);
        // Colour blends four lanes and needs the x weight in each; gray uses lane 0 only, where
        // that weight already is.
        const uint32_t fx = color ? op(OpCode::Shuffle, weights, noOperation, 0) : weights;
        const uint32_t fy = op(OpCode::Shuffle, weights, noOperation, 0x55);
        const uint32_t restX = op(OpCode::Sub, one, fx);
        const auto row = [&](uint32_t left, uint32_t right) {
            const uint32_t a = op(OpCode::Mul, fetchTexel(offsets, left, color, format), restX);
            const uint32_t b = op(OpCode::Mul, fetchTexel(offsets, right, color, format), fx);
            return op(OpCode::Add, a, b);
        };
        const uint32_t row0 = row(0, 1);
        // The lower row runs from lane 3 to lane 2 because the offsets go round the square;
        // swapping them would mirror the x blend in that row.
        const uint32_t row1 = row(3, 2);
        const uint32_t top = op(OpCode::Mul, row0, op(OpCode::Sub, one, fy));
        r = op(OpCode::Add, top, op(OpCode::Mul, row1, fy));
    }
    // Scaling is linear, so doing it once after the blend replaces a multiplication per texel.
    // Float texels need none.
    if (format != formatFloat)
        r = op(OpCode::Mul, r, constant(format == formatUnorm8 ? SampleInverse255 : SampleInverse32767));
    return r;
}

uint32_t NodeTranslator::fetchTexel(uint32_t offsets, uint32_t lane, bool color, uint32_t format)
{
    // The SSE gather reads lane 0 of its index; the NEON gather reads the lane itself.
    const uint32_t index = lane == 0 || m_compiler.gatherReadsIndexLane()
                               ? offsets
                               : m_compiler.appendOperation(OpCode::Shuffle, 4, offsets, noOperation, noOperation, lane);
    const uint32_t channels = color ? 4 : 1;
    // The immediate holds the bytes per texel in its low byte and the lane above it: 4 for 8-bit
    // colour, 16 for float colour, 2 for 16-bit gray.
    uint32_t texel = m_compiler.appendOperation(OpCode::Gather, color ? 4 : 1, index, noOperation, noOperation,
                                                ((1u << format) * channels) | (lane << 8));
    if (format == formatFloat)
        return texel;
    if (color) {
        // Interleaving with zero widens without sign: 8-bit channels go to 16 bits here and to 32
        // below, while 16-bit channels need only the second step.
        if (format == formatUnorm8)
            texel = m_compiler.appendOperation(OpCode::UnpackLo8, 4, texel, m_compiler.zeroValue());
        texel = m_compiler.appendOperation(OpCode::UnpackLo16, 4, texel, m_compiler.zeroValue());
    }
    return m_compiler.appendOperation(OpCode::IntToFloat, 4, texel);
}

} // namespace Dyx::Linker::Detail::DynCl
