#include "platform/quelm_engine/src/nodes/NodeHeader.h"

namespace Vornik::QuelmCpu {

bool readCommonTail(RecordReader& reader, bool hasFunction, bool hasTailWords, NodeHeader& header)
{
    header.index = reader.nodeIndex();
    header.kind = reader.kind();
    header.color = reader.isColor();
    header.hasFunction = hasFunction;
    header.hasTailWords = hasTailWords;
    // The seed of the common tail is not written into the record; only these two are.
    if (hasFunction)
        reader.function(header.function);
    if (hasTailWords)
        for (uint16_t& word : header.tailWords)
            reader.u16(word);
    return reader.ok();
}

bool readTailWithPair(RecordReader& reader, bool hasFunction, bool hasTailWords, uint32_t pairMode,
                      NodeHeader& header)
{
    return readCommonTail(reader, hasFunction, hasTailWords, header)
        && readParameter(reader, pairMode, 2, header.pixelSize);
}

} // namespace Vornik::QuelmCpu
