/*
 * Builds the two callables a banded render uses to pass its rows to the program. One describes a
 * finished band and delivers it; the other, set up only when the callback exists and the rows need
 * no conversion, asks beforehand where the band should be written. Both capture this and use its
 * buffers, so the object must stay put while they are in use.
 */
#include "platform/quelm_engine/src/schedule/RowsHandOver.h"

#include "platform/quelm_engine/src/schedule/OutputExport.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

RowsHandOver::RowsHandOver(const QuelmContext& context, QuelmHandle& handle, const QueuedOutput& output, bool opaque,
                           uint32_t width, uint32_t height, StorageFormat storage)
{
    const LinkedOutput& linked = handle.graph().outputs[output.index];
    rows_ = [this, &context, &handle, &linked, output, height, opaque = uint32_t{opaque}](const NodeImage& rows,
                                                                                          uint32_t first) {
        QuelmImage_ record{};
        uint64_t stride = 0;
        EngineError error =
            describeOutputRows(rows, height, linked.pixelFormat(), linked.uid, converted_, record, stride);
        // The record is a local, so the pointer handed over is good only during the callback.
        if (error.ok())
            context.deliver<QuelmOutputRowsFn>(QuelmCallback_OutputRows, handle.asC(), output.index, output.job, first,
                                               rows.height(), static_cast<const QuelmImage_*>(&record), stride, opaque);
        return error;
    };
    // Rows given as the store holds them may be written where the program keeps them.
    const auto placeFn = context.callback<QuelmOutputRowsPlaceFn>(QuelmCallback_OutputRowsPlace);
    // Returning here leaves place_ empty, which place() reports as null.
    if (!placeFn || !describePlacedRows(storage, width, height, linked.pixelFormat(), placedRows_))
        return;
    place_ = [this, placeFn, &handle, output, opaque = uint32_t{opaque},
              rowBytes = uint64_t(width) * storageTexelBytes(storage)](uint32_t first, uint32_t rows) -> uint8_t* {
        void* place = nullptr;
        try {
            place = placeFn(handle.asC(), output.index, output.job, first, rows, &placedRows_, rowBytes, opaque);
        } catch (...) {
            return nullptr; // the program's callback failed: the band stays in the engine's memory
        }
        // Null passes the test as address 0 and still comes back as null; 4160 is 65 times 64 and
        // is used, while 4128 is refused.
        return reinterpret_cast<std::uintptr_t>(place) % 64 == 0 ? static_cast<uint8_t*>(place) : nullptr;
    };
}

} // namespace Vornik::QuelmCpu
