#pragma once
// What a node's kernel sees while it renders: inputs, evaluated parameters, its result's place.

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/records/ParameterRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

class FunctionRuntime;
class QuelmHandle;

using Value4 = std::array<float, 4>;

// What a node's kernel sees while it renders: its size, the results of the nodes it reads,
// its parameters evaluated, and where its result goes. The scheduler implements it.
class NodeRenderContext {
public:
    virtual ~NodeRenderContext() = default;

    // The node's size after the handle's maximum node size.
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;

    // The image of a node this one reads (one of its node references); null when that node
    // gives a value, has no result or was refused (an Error was already reported).
    virtual const NodeImage* inputImage(uint32_t node) = 0;
    virtual const Value4* inputValue(uint32_t node) = 0;

    // Default and absent: the given default; constant: the words as floats (the 4-byte colour
    // form as bytes / 255); function: run once on this thread against the master parameter
    // block, after the node's own function has run.
    virtual Value4 evaluate(const ParameterRecord& parameter, const Value4& defaultValue) = 0;

    // The node's result image at its size; null when it cannot be had (oversized or out of
    // memory: OutOfMemory and an Error were already reported; return the error you get).
    virtual NodeImage* createOutput(StorageFormat format, EngineError& error) = 0;
    // The node's result for a kernel whose every row is the same (a uniform colour): held as
    // one row where the context keeps such results (NodeImage::uniform), else a whole image.
    // The kernel writes row 0, and every row when the image is not uniform.
    virtual NodeImage* createUniformOutput(StorageFormat format, EngineError& error)
    {
        return createOutput(format, error);
    }
    // The image of `node`, one this node reads, as this node's result, for a kernel that
    // writes each texel over the one it reads: when nothing else needs it (this node is its
    // last reader, and it would leave memory after this read anyway), it has the node's size
    // and `format`, and its pixels lie where createOutput would put them. Null otherwise:
    // create one then.
    virtual NodeImage* reuseInputAsOutput(uint32_t node, StorageFormat format)
    {
        (void)node, (void)format;
        return nullptr;
    }
    // The node's result as a view of pixels at its size that outlive the handle's results
    // (the linked graph's); null when they cannot serve as one (unaligned): create one then.
    virtual NodeImage* viewOutput(StorageFormat format, const uint8_t* pixels) = 0;
    // The node's render no longer reads the first `bytes` of its source piece
    // (EngineNode::sourcePiece): the context may give them back to the system.
    virtual void sourcePassed(std::size_t bytes) { (void)bytes; }
    // Value processors: the node's value (four words, as the function gave them).
    virtual void setValue(const std::array<uint32_t, 4>& words) = 0;

    virtual FunctionRuntime& functions() = 0;
    // The handle: pushed inputs (text, textures, input words) and the master parameter block.
    virtual QuelmHandle& handle() = 0;
    virtual uint32_t* parameterBlock() = 0;
    // True once Stop was asked; long kernels check it between rows or tiles.
    virtual bool stopRequested() const = 0;
};

} // namespace Vornik::QuelmCpu
