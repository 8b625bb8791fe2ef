/*
 * Keeps float values already computed for blocks of samples, so that a later reader of the same
 * block copies them instead of computing them. of() hands out the current Values by shared pointer
 * and replaces it when another band is asked for; write() flattens each sample's leaves into one
 * float array per temporary, and read() spreads them back over values of the given shape. A mutex
 * guards the table of entries, while the floats are published block by block through an atomic
 * flag set after them.
 */
#include "platform/mdl_runtime/src/evaluation/SharedTexels.h"

namespace mdlrt {
namespace {

bool floatLeaf(const EvalValue& v)
{
    return v.kind == EvalValue::Float || v.kind == EvalValue::Color ||
           ((v.kind == EvalValue::Vector || v.kind == EvalValue::Matrix) && v.element == EvalValue::Float);
}

// The leaves of `v` into `out`, false when its leaves are not those of its shape's count.
bool flatten(const EvalValue& v, float*& out, const float* end)
{
    if (v.kind == EvalValue::Struct || v.kind == EvalValue::Array) {
        for (const EvalValue& part : v.parts)
            if (!flatten(part, out, end))
                return false;
        return true;
    }
    // Checked before the copy, so a value with more leaves than its sample has room for stops here
    // instead of running into the next sample's floats.
    if (!floatLeaf(v) || end - out < v.count())
        return false;
    for (int c = 0; c < v.count(); ++c)
        *out++ = static_cast<float>(v.n[static_cast<std::size_t>(c)]);
    return true;
}

// Whether `v` is laid out as `shape` (kinds, sizes and parts alike), so that writing every leaf
// makes it the value read.
bool laidOutAs(const EvalValue& v, const EvalValue& shape)
{
    if (v.kind != shape.kind || v.element != shape.element || v.size != shape.size || v.rows != shape.rows ||
        v.parts.size() != shape.parts.size() || v.texture != shape.texture || !v.text.empty())
        return false;
    for (std::size_t p = 0; p < v.parts.size(); ++p)
        if (!laidOutAs(v.parts[p], shape.parts[p]))
            return false;
    return true;
}

void unflatten(EvalValue& v, const float*& in)
{
    if (v.kind == EvalValue::Struct || v.kind == EvalValue::Array) {
        for (EvalValue& part : v.parts)
            unflatten(part, in);
        return;
    }
    for (int c = 0; c < v.count(); ++c)
        v.n[static_cast<std::size_t>(c)] = *in++;
}

} // namespace

std::size_t SharedTexels::floatLeaves(const EvalValue& shape)
{
    if (shape.kind == EvalValue::Struct || shape.kind == EvalValue::Array) {
        std::size_t leaves = 0;
        for (const EvalValue& part : shape.parts) {
            const std::size_t inside = floatLeaves(part);
            // One part without float leaves, an empty struct included, makes the whole count 0,
            // not a partial sum: a struct of two floats gives 2, with an int beside them 0.
            if (inside == 0)
                return 0;
            leaves += inside;
        }
        return leaves;
    }
    return floatLeaf(shape) ? static_cast<std::size_t>(shape.count()) : 0;
}

std::shared_ptr<SharedTexels::Values> SharedTexels::of(const Band& band, std::size_t blockSamples)
{
    if (static_cast<std::size_t>(band.rows) * band.width * band.samples > MaxSamples)
        return {};
    std::lock_guard lock(m_mutex);
    if (!m_current || !(m_current->band == band))
        m_current = std::make_shared<Values>(band, blockSamples);
    return m_current;
}

// Each row is cut into blocks on its own, so no block spans two rows: 100 samples in blocks of 64
// give (100 + 63) / 64 = 2 blocks, the second partly used.
SharedTexels::Values::Values(const Band& b, std::size_t blockSamples)
    : band(b),
      m_blockSamples(blockSamples),
      m_blocksPerRow((static_cast<std::size_t>(b.width) * b.samples + blockSamples - 1) / blockSamples),
      m_blocks(m_blocksPerRow * b.rows)
{
}

SharedTexels::Values::Entry* SharedTexels::Values::entry(std::size_t temporary, std::size_t leaves, bool make)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(temporary);
    if (found == m_entries.end()) {
        const std::size_t bytes = m_blocks * m_blockSamples * leaves * sizeof(float);
        // m_bytes never exceeds MaxBytes, so the subtraction cannot wrap.
        if (!make || bytes > MaxBytes - m_bytes)
            return nullptr;
        m_bytes += bytes;
        auto made = std::make_unique<Entry>();
        made->leaves = leaves;
        made->values.resize(m_blocks * m_blockSamples * leaves);
        made->written = std::make_unique<std::atomic<bool>[]>(m_blocks);
        found = m_entries.emplace(temporary, std::move(made)).first;
    }
    // The entry is used after the lock is released: entries are held by pointer, never erased, and
    // their arrays never resized, so its address stays good while others are added.
    return found->second->leaves == leaves ? found->second.get() : nullptr;
}

bool SharedTexels::Values::read(std::size_t temporary, std::size_t block, std::size_t count, const EvalValue& shape,
                                std::size_t leaves, EvalValue* out)
{
    Entry* stored = block < m_blocks ? entry(temporary, leaves, false) : nullptr;
    // Acquire pairs with the release in write(): once the flag is seen, so are the floats stored
    // before it.
    if (!stored || !stored->written[block].load(std::memory_order_acquire))
        return false;
    const float* in = stored->values.data() + block * m_blockSamples * leaves;
    for (std::size_t s = 0; s < count; ++s) {
        if (!laidOutAs(out[s], shape))
            out[s] = shape;
        unflatten(out[s], in);
    }
    return true;
}

void SharedTexels::Values::write(std::size_t temporary, std::size_t block, std::size_t count, std::size_t leaves,
                                 const EvalValue* values)
{
    Entry* stored = block < m_blocks && count <= m_blockSamples ? entry(temporary, leaves, true) : nullptr;
    if (!stored)
        return;
    float* first = stored->values.data() + block * m_blockSamples * leaves;
    float* out = first;
    for (std::size_t s = 0; s < count; ++s)
        if (!flatten(values[s], out, first + leaves * (s + 1)) || out != first + leaves * (s + 1))
            return;
    // Set only after every sample filled exactly its own leaves; an early return above leaves the
    // block unread.
    stored->written[block].store(true, std::memory_order_release);
}

} // namespace mdlrt
