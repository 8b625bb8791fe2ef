#pragma once
// The bands of a node's result handed to the program as the rows of an output asked for so.

#include "platform/quelm_engine/src/QuelmContext.h"
#include "platform/quelm_engine/src/QuelmHandle.h"
#include "platform/quelm_engine/src/schedule/BandWalk.h"
#include "platform/quelm_engine/src/schedule/QueuedOutput.h"

#include <cstdint>
#include <vector>

namespace Vornik::QuelmCpu {

// The hand-over of a banded render's bands to the program, for one queued output asked for as
// rows (QUELM_PUSH_OUTPUTS_AS_ROWS).
// Requires: the output's node renders `width` x `height` texels in `storage`; the hand-over
// outlives the render and is not moved (the steps refer to it).
// Gives: `rows()`, which describes each band in the output's pixel format (converted where
// the store holds another encoding) and delivers it through the OutputRows callback, and
// `place()`, which asks the OutputRowsPlace callback where the program keeps a band: null
// where no such callback is installed or the rows are converted. A place off 64 bytes, or a
// callback that throws, leaves the band in the engine's memory.
// On error: a band whose rows cannot be described fails the render.
// Which thread: the render's, as BandRows and BandPlace are called.
class RowsHandOver
{
public:
    RowsHandOver(const QuelmContext& context, QuelmHandle& handle, const QueuedOutput& output, bool opaque,
                 uint32_t width, uint32_t height, StorageFormat storage);
    RowsHandOver(const RowsHandOver&) = delete;
    RowsHandOver& operator=(const RowsHandOver&) = delete;

    const BandRows& rows() const { return rows_; }
    const BandPlace* place() const { return place_ ? &place_ : nullptr; }

private:
    std::vector<uint8_t> converted_; // a band's rows in the output's format, kept for the next
    QuelmImage_ placedRows_{};
    BandRows rows_;
    BandPlace place_;
};

} // namespace Vornik::QuelmCpu
