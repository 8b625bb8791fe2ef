#pragma once
// The values of a distilled material's temporaries (the calls its maps share, a noise read by
// the base colour and the roughness) over the band of rows baked last: the bake of one map
// stores them for the bakes of the others to read rather than compute again, so that with the
// maps baked band by band in turn such a call is computed once a texel. Only values of float
// leaves (floats, float vectors and matrices, colours, structs and arrays of them) are kept,
// as floats, which hold them exactly; a band is kept only up to MaxSamples samples, and its
// values up to MaxBytes (those of a temporary that would pass it are computed by every bake).

#include "platform/mdl_runtime/src/evaluation/EvalValue.h"

#include <mi/MdlRuntime.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace mdlrt {

class SharedTexels {
public:
    // Rows [first, first + rows) of a texture `width` x `height`, `samples` samples a texel.
    struct Band {
        mi::Uint32 first = 0, rows = 0, width = 0, height = 0, samples = 1;
        bool operator==(const Band&) const = default;
    };
    static constexpr std::size_t MaxSamples = std::size_t(1) << 20;
    static constexpr std::size_t MaxBytes = std::size_t(64) << 20;
    class Values;

    // The values of `band`, in blocks of `blockSamples` samples of a row: the current ones when
    // they are of that band, else new ones in their place (a bake still reading the old ones
    // keeps them); null for a band beyond MaxSamples.
    std::shared_ptr<Values> of(const Band& band, std::size_t blockSamples);

    // The float leaves of a value of that shape; 0 when it has another leaf.
    static std::size_t floatLeaves(const EvalValue& shape);

private:
    std::mutex m_mutex;
    std::shared_ptr<Values> m_current;
};

class SharedTexels::Values {
public:
    Values(const Band& band, std::size_t blockSamples);
    const Band band;
    // The blocks of `blockSamples` samples of one row.
    std::size_t blocksPerRow() const { return m_blocksPerRow; }
    // Temporary `temporary`'s values at block `block` of the band into out[0, count), each
    // shaped as `shape` (of `leaves` float leaves): false when no bake stored them.
    bool read(std::size_t temporary, std::size_t block, std::size_t count, const EvalValue& shape, std::size_t leaves,
              EvalValue* out);
    void write(std::size_t temporary, std::size_t block, std::size_t count, std::size_t leaves,
               const EvalValue* values);

private:
    struct Entry {
        std::size_t leaves = 0;
        std::vector<float> values;
        std::unique_ptr<std::atomic<bool>[]> written; // per block
    };
    Entry* entry(std::size_t temporary, std::size_t leaves, bool make);

    std::size_t m_blockSamples;
    std::size_t m_blocksPerRow;
    std::size_t m_blocks;
    std::mutex m_mutex;
    std::map<std::size_t, std::unique_ptr<Entry>> m_entries;
    std::size_t m_bytes = 0; // of the entries' values
};

} // namespace mdlrt
