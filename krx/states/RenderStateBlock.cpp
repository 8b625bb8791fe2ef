/*
 * Packs render states into a 160-byte block and unpacks them again. Bytes 0 to 15 hold a 128-bit
 * mask of the uids set, the rest their values. `set` and `decode` both ask `placeOf` where a uid
 * lives, so its table alone defines the layout, and changing it changes the state keys. Patch size
 * and sample count are stored in another form than given, and the two methods must convert them in
 * opposite directions.
 */
#include "krx/states/RenderStateBlock.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

enum class Place : uint8_t { Bits, Float };

// Where a uid lives: a bit field of the little-endian word at `offset` (bytes and words are
// fields of 8 and 32 bits), or a float at `offset`.
struct StatePlace {
    Place kind;
    uint8_t offset;
    uint8_t shift;
    uint8_t width;
};

constexpr uint32_t patchSizeUid = 1;
constexpr uint32_t sampleCountUid = 27;
constexpr uint32_t lineWidthUid = 119;

constexpr StatePlace bits(uint8_t offset, uint8_t shift, uint8_t width)
{
    return {Place::Bits, offset, shift, width};
}
constexpr StatePlace floatAt(uint8_t offset)
{
    return {Place::Float, offset, 0, 32};
}

constexpr StatePlace placeOf(uint32_t uid)
{
    constexpr StatePlace fixed[38] = {
        bits(16, 0, 4),  bits(16, 4, 5),  bits(16, 9, 1),  bits(16, 10, 2), bits(16, 12, 2), bits(16, 14, 1),
        floatAt(132),    floatAt(136),    floatAt(140),    bits(16, 15, 1), bits(16, 16, 1), bits(16, 17, 1),
        bits(16, 18, 1), bits(16, 19, 3), bits(16, 22, 1), bits(16, 23, 3), bits(16, 26, 3), bits(16, 29, 3),
        bits(20, 0, 3),  bits(20, 3, 3),  bits(20, 6, 3),  bits(20, 9, 3),  bits(20, 12, 3), bits(20, 15, 8),
        bits(20, 23, 8), bits(24, 0, 8),  bits(24, 8, 1),  bits(24, 9, 3),  bits(24, 12, 1), bits(24, 13, 1),
        bits(24, 14, 4), bits(24, 18, 4), bits(24, 22, 4), bits(24, 26, 4), floatAt(144),    floatAt(148),
        floatAt(152),    floatAt(156)};
    // The seven blend fields of a target's word; its enable flag is bit 30 of the word before.
    constexpr StatePlace blend[7] = {bits(0, 0, 5),  bits(0, 5, 5),  bits(0, 10, 3), bits(0, 13, 5),
                                     bits(0, 18, 5), bits(0, 23, 3), bits(0, 26, 4)};
    if (uid < 38)
        return fixed[uid];
    // Uids 38 to 101 are eight render targets of eight members each. Uid 47 gives target 1, member
    // 1, so `blend[0]` in the word at 28 + 4 = 32.
    if (uid < 102) {
        const uint32_t target = (uid - 38) / 8, member = (uid - 38) % 8;
        // The blend fields fill bits 0 to 29 of a word, so bit 30 is free for the next target's
        // enable flag: uid 46 (target 1) is bit 30 of the word at 28, which holds target 0's
        // fields.
        if (member == 0)
            return bits(static_cast<uint8_t>(24 + 4 * target), 30, 1);
        StatePlace place = blend[member - 1];
        place.offset = static_cast<uint8_t>(28 + 4 * target);
        return place;
    }
    if (uid == 102)
        return bits(60, 0, 8);
    if (uid < lineWidthUid)
        return bits(static_cast<uint8_t>(64 + 4 * (uid - 103)), 0, 32);
    return floatAt(128);
}

uint32_t fieldMask(uint8_t width)
{
    // Shifting a 32-bit value by 32 is undefined, so the full width is a case of its own.
    return width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

uint32_t floorLog2(uint32_t value)
{
    return value ? static_cast<uint32_t>(std::bit_width(value)) - 1 : 0;
}

} // namespace

bool KRXRenderStateBlock::set(KRXRenderState state)
{
    if (state.uid >= KRX_RENDER_STATE_COUNT)
        return false;
    uint64_t mask[2];
    std::memcpy(mask, bytes, sizeof mask);
    uint64_t& maskWord = mask[state.uid / 64];
    const uint64_t maskBit = 1ull << (state.uid % 64);
    // A first set counts as a change even when the value equals the zero already in the field.
    bool changed = !(maskWord & maskBit);
    maskWord |= maskBit;
    std::memcpy(bytes, mask, sizeof mask);

    const StatePlace place = placeOf(state.uid);
    uint32_t word;
    std::memcpy(&word, bytes + place.offset, 4);
    if (place.kind == Place::Float) {
        const float given = std::bit_cast<float>(state.value), held = std::bit_cast<float>(word);
        // A NaN on either side counts as a change, since it compares unequal even to itself.
        changed |= std::isnan(given) || std::isnan(held) || given != held;
        word = state.value;
    } else {
        const uint32_t fieldBits = fieldMask(place.width);
        const uint32_t held = (word >> place.shift) & fieldBits;
        uint32_t stored = state.value, compared = held;
        if (state.uid == patchSizeUid) {
            // Stored less one so that sizes 1 to 32 fit five bits: 32 is kept as 31, and `decode`
            // adds the one back.
            stored = state.value - 1;
            compared = held + 1;
        } else if (state.uid == sampleCountUid) {
            stored = floorLog2(state.value);
        }
        // Sample counts are compared as logarithms: 8 is stored as 3.
        changed |= (state.uid == sampleCountUid ? stored : state.value) != compared;
        // Masking before the shift keeps an oversized value out of the neighbouring fields.
        word = (word & ~(fieldBits << place.shift)) | ((stored & fieldBits) << place.shift);
    }
    std::memcpy(bytes + place.offset, &word, 4);
    return changed;
}

uint32_t KRXRenderStateBlock::decode(KRXRenderState* out) const
{
    uint64_t mask[2];
    std::memcpy(mask, bytes, sizeof mask);
    uint32_t count = 0;
    auto visit = [&](uint32_t uid) {
        if (!(mask[uid / 64] & (1ull << (uid % 64))))
            return;
        const StatePlace place = placeOf(uid);
        uint32_t word;
        std::memcpy(&word, bytes + place.offset, 4);
        uint32_t value = place.kind == Place::Float ? word : (word >> place.shift) & fieldMask(place.width);
        if (uid == patchSizeUid)
            value += 1;
        else if (uid == sampleCountUid)
            value = 1u << value;
        out[count++] = {uid, value};
    };
    for (uint32_t uid : {0u, 1u, 2u, lineWidthUid})
        visit(uid);
    for (uint32_t uid = 3; uid < lineWidthUid; ++uid)
        visit(uid);
    return count;
}
