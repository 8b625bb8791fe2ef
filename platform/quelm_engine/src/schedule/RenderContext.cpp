#include "platform/quelm_engine/src/schedule/RenderContext.h"

#include "platform/quelm_engine/src/QuelmHandle.h"
#include "platform/quelm_engine/src/NodeKinds.h"
#include "platform/quelm_engine/src/image/ImageTransfer.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <unistd.h>

namespace Vornik::QuelmCpu {

namespace {

Value4 floatsOf(const std::array<uint32_t, 4>& words)
{
    return {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2]),
            std::bit_cast<float>(words[3])};
}

uint64_t physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return UINT64_MAX;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

} // namespace

RenderContext::RenderContext(QuelmHandle& handle, uint32_t node, BlockStore* store, std::optional<uint8_t> deliveredFormat)
    : handle_(handle), node_(node), store_(store), width_(handle.nodeWidth(node)), height_(handle.nodeHeight(node)),
      deliveredFormat_(deliveredFormat)
{
    const LinkedNode& self = handle_.graph().nodes[node_];
    for (uint32_t i = 0; i < self.dependencyCount; ++i) {
        const uint32_t dependency = handle_.graph().dependencies[self.firstDependency + i];
        if (const auto* words = handle_.results().value(dependency))
            inputValues_.emplace_back(dependency, floatsOf(*words));
    }
}

bool RenderContext::isDependency(uint32_t node) const
{
    const LinkedNode& self = handle_.graph().nodes[node_];
    const auto& dependencies = handle_.graph().dependencies;
    for (uint32_t i = 0; i < self.dependencyCount; ++i)
        if (dependencies[self.firstDependency + i] == node)
            return true;
    return false;
}

const NodeImage* RenderContext::inputImage(uint32_t node)
{
    // Pinned by the scheduler while this node renders.
    return isDependency(node) ? handle_.results().image(node) : nullptr;
}

const Value4* RenderContext::inputValue(uint32_t node)
{
    for (const auto& [dependency, value] : inputValues_)
        if (dependency == node)
            return &value;
    return nullptr;
}

Value4 RenderContext::evaluate(const ParameterRecord& parameter, const Value4& defaultValue)
{
    switch (parameter.mode) {
    case ParameterMode::Default:
    case ParameterMode::Absent:
        return defaultValue;
    case ParameterMode::Constant: {
        Value4 value{};
        for (uint32_t k = 0; k < parameter.words && k < 4; ++k)
            value[k] = parameter.bytesForm ? static_cast<float>(parameter.constant[k]) / 255.0f
                                           : std::bit_cast<float>(parameter.constant[k]);
        return value;
    }
    case ParameterMode::Function:
        break;
    }
    const FunctionRuntime* runtime = handle_.functions();
    if (!runtime) {
        report({false, engineError(QuelmStatus_Internal,
                                   formatText("node %u: a parameter function cannot run without the graph's code",
                                              node_),
                                   {node_})});
        return defaultValue;
    }
    // The node's functions read its own size as $size (words 1-2) and $sizelog2 (words 3-4):
    // the square-pixel correction of a node whose size is known only now is computed from them.
    // Nodes run one after another on the scheduler's thread, so the master block may hold them.
    uint32_t* block = handle_.masterParameterBlock();
    const uint32_t size[4] = {std::bit_cast<uint32_t>(static_cast<float>(width_)),
                              std::bit_cast<uint32_t>(static_cast<float>(height_)),
                              std::bit_cast<uint32_t>(static_cast<float>(std::countr_zero(width_))),
                              std::bit_cast<uint32_t>(static_cast<float>(std::countr_zero(height_)))};
    std::copy(std::begin(size), std::end(size), block + 1);
    FunctionResult result;
    if (EngineError error = runtime->call(parameter.function, FunctionPurpose::Parameter, block, FunctionSamplers{},
                                          0, result);
        !error.ok()) {
        report({false, error});
        return defaultValue;
    }
    return floatsOf(result.lanes());
}

uint64_t RenderContext::imageLimit() const
{
    const uint64_t budget = handle_.results().budget();
    return budget != 0 ? budget : physicalMemory();
}

const PixelAllocator* RenderContext::outputAllocator(StorageFormat format, uint64_t bytes) const
{
    // Only images past the idle limit: they would not stay in memory once their last reader
    // had them anyway, while smaller ones stay for the next computation (see
    // Scheduler::deliver). The rows must be what the program receives, byte for byte.
    if (!deliveredFormat_ || bytes <= handle_.results().idleLimit())
        return nullptr;
    const auto delivered = describePixelFormat(*deliveredFormat_);
    return delivered && storageHoldsEncoding(format, *delivered) ? &handle_.context().programPixels() : nullptr;
}

NodeImage* RenderContext::createOutput(StorageFormat format, EngineError& error)
{
    return placeOutput(format, Placement::Zeroed, error);
}

NodeImage* RenderContext::createUniformOutput(StorageFormat format, EngineError& error)
{
    return placeOutput(format, Placement::Uniform, error);
}

NodeImage* RenderContext::createUnfilledOutput(StorageFormat format, EngineError& error)
{
    return placeOutput(format, Placement::Unfilled, error);
}

NodeImage* RenderContext::placeOutput(StorageFormat format, Placement placement, EngineError& error)
{
    const bool uniform = placement == Placement::Uniform;
    const uint8_t kind = handle_.graph().nodes[node_].kind;
    const char* name = nodeKindName(kind);
    const auto bytes = NodeImage::byteSize(width_, uniform ? 1 : height_, format);
    const uint64_t limit = imageLimit();
    if (!bytes || *bytes > limit) {
        // Checked before allocating: a 2^15 x 2^15 float image is 16 GiB.
        error = engineError(QuelmStatus_OutOfMemory,
                            formatText("node %u (%s): its %u x %u %s image needs %llu bytes, more than the %llu bytes "
                                       "an image may take",
                                       node_, name ? name : "unknown kind", width_, height_, storageFormatName(format),
                                       static_cast<unsigned long long>(bytes.value_or(0)),
                                       static_cast<unsigned long long>(limit)),
                            {node_, kind, width_, height_});
        report({true, error});
        return nullptr;
    }
    ResultCache& results = handle_.results();
    results.makeRoom(*bytes, store_);
    const PixelAllocator* allocator = outputAllocator(format, *bytes);
    auto image = uniform ? NodeImage::uniform(width_, height_, format)
                 : placement == Placement::Unfilled ? NodeImage::createUnfilled(width_, height_, format, allocator)
                                                    : NodeImage::create(width_, height_, format, allocator);
    if (!image) {
        error = engineError(QuelmStatus_OutOfMemory,
                            formatText("node %u (%s): no memory for its %u x %u %s image", node_,
                                       name ? name : "unknown kind", width_, height_, storageFormatName(format)),
                            {node_, kind, width_, height_});
        report({true, error});
        return nullptr;
    }
    output_ = results.storeImage(node_, std::move(*image));
    return output_;
}

NodeImage* RenderContext::reuseInputAsOutput(uint32_t node, StorageFormat format)
{
    ResultCache& results = handle_.results();
    const NodeImage* input = isDependency(node) ? results.image(node) : nullptr;
    if (!input || input->isUniform() || input->format() != format || input->width() != width_ ||
        input->height() != height_)
        return nullptr; // a uniform image's one row stands for all of them
    // Pinned once, by this node's render: no other render in progress reads it either.
    const uint64_t bytes = *NodeImage::byteSize(width_, height_, format);
    if (results.pendingUses(node) != 1 || results.pins(node) != 1 || bytes <= results.idleLimit())
        return nullptr;
    if (!input->ownsPixels() || input->allocator() != outputAllocator(format, bytes))
        return nullptr; // a view of the linked graph's pixels, or memory the delivery would copy
    output_ = results.moveImage(node, node_);
    return output_;
}

NodeImage* RenderContext::viewOutput(StorageFormat format, const uint8_t* pixels)
{
    auto image = NodeImage::view(width_, height_, format, pixels);
    if (!image)
        return nullptr;
    output_ = handle_.results().storeImage(node_, std::move(*image));
    return output_;
}

void RenderContext::sourcePassed(std::size_t bytes)
{
    if (handle_.sourcesMayGoBack())
        handle_.giveBackSourcePrefix(node_, bytes);
}

void RenderContext::setValue(const std::array<uint32_t, 4>& words)
{
    handle_.results().storeValue(node_, words);
    output_ = nullptr;
    hasValue_ = true;
}

FunctionRuntime& RenderContext::functions()
{
    return *handle_.functions(); // every handle made by quelmHandleInit has them
}

uint32_t* RenderContext::parameterBlock()
{
    return handle_.masterParameterBlock();
}

bool RenderContext::stopRequested() const
{
    return handle_.stopRequested();
}

void RenderContext::report(NodeEvent event)
{
    std::lock_guard lock(eventsMutex_);
    events_.push_back(std::move(event));
}

std::vector<NodeEvent> RenderContext::takeEvents()
{
    std::lock_guard lock(eventsMutex_);
    return std::exchange(events_, {});
}

} // namespace Vornik::QuelmCpu
