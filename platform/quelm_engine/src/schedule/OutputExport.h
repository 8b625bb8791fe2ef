#pragma once
// Results delivered to the program: the output's pixel format and the image record filled.

#include "platform/quelm_engine/src/QuelmContext.h"
#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstdint>
#include <vector>

namespace Vornik::QuelmCpu {

// The pixel format an image output is delivered in: the uncompressed base of the output's
// format code. Codes with the compression bit (the cooker's format numbers 5-9, 11, 12) and
// channel bits other than gray are delivered as the plain format of their component size,
// colour or gray, so the record always names the data it carries.
uint8_t deliveredPixelFormat(uint32_t outputFormatCode);

// Fills the program's image record with the result: level 0, packed rows, pixels allocated
// through the context's allocation callback (the program releases them).
EngineError exportOutputImage(const QuelmContext& context, const NodeImage& image, uint32_t outputFormatCode, uint32_t uid,
                              QuelmImage_& out);

// Fills the record with the image's own pixels when they came from the program's memory and
// are the delivered rows as they are: the program owns them from then on (the image stays a
// view of them). False, with nothing changed, for any other image.
[[nodiscard]] bool handOverOutputImage(const QuelmContext& context, NodeImage& image, uint32_t outputFormatCode, QuelmImage_& out);

// Describes a band of an output's rows (`rows`, of an output `height` rows high) in the
// delivered format for the OutputRows callback: the rows themselves where the store holds that
// encoding, else converted into `converted` (kept by the caller for the next band); `stride`
// gets the bytes from one row to the next.
EngineError describeOutputRows(const NodeImage& rows, uint32_t height, uint32_t outputFormatCode, uint32_t uid,
                               std::vector<uint8_t>& converted, QuelmImage_& out, uint64_t& stride);

// Describes an output's rows of that store, `width` wide, the output `height` rows high, for
// the OutputRowsPlace callback (pixels null): false where the store does not hold the
// delivered encoding, whose rows are converted and so never written where the program keeps
// them.
[[nodiscard]] bool describePlacedRows(StorageFormat storage, uint32_t width, uint32_t height, uint32_t outputFormatCode,
                                      QuelmImage_& out);

} // namespace Vornik::QuelmCpu
