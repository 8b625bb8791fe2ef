// Records of the distance kinds (42 gray, 43 colour).
#include "platform/quelm_engine/src/kernels/spatial/Distance.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Vornik::QuelmCpu {

namespace {

// "distancemode" as the leading byte: 0-6 a constant (above 2 reads as 2, Chebyshev), 7 a
// function that follows the record's other fields.
constexpr uint8_t modeFromFunction = 7;

DistanceMetric metricOf(int64_t mode)
{
    return static_cast<DistanceMetric>(std::clamp<int64_t>(mode, 0, 2));
}

class DistanceNode final : public EngineNode {
public:
    struct Fields {
        uint32_t mask = 0;
        std::optional<uint32_t> source;
        bool combine = true;
        uint8_t mode = 0;
        ParameterRecord modeFunction;
        ParameterRecord distance;
    };

    DistanceNode(const NodeHeader& header, Fields fields) : EngineNode(header), fields_(std::move(fields)) {}

    EngineError render(NodeRenderContext& context) const override
    {
        const PixelScale scale = evaluatePixelScale(context, header_);
        if (!(scale.px > 0.0 && scale.py > 0.0 && std::isfinite(scale.px) && std::isfinite(scale.py)))
            return engineError(QuelmStatus_InvalidArgument,
                               formatText("node %u: the pixel size (%g, %g) is not positive", header_.index, scale.cx,
                                          scale.cy),
                               {header_.index});
        DistanceSettings settings;
        // metricOf takes a value outside the metrics to the nearest one.
        settings.metric = metricOf(fields_.mode == modeFromFunction
                                       ? evaluateInteger(context, fields_.modeFunction, "distance", "distancemode")
                                       : fields_.mode);
        // A negative or unusable reach keeps the sources only, like 0.
        const float reach = evaluateParameter(context, fields_.distance, "distance", "distance")[0];
        settings.maxDistance = reach > 0.0f && std::isfinite(reach) ? reach : 0.0;
        settings.px = scale.px;
        settings.py = scale.py;
        const SampleAddressing addressing = SampleAddressing::fromTilingMode(header_.tiling);
        settings.wrapX = addressing.wrapX;
        settings.wrapY = addressing.wrapY;
        settings.combine = fields_.combine;

        EngineError error;
        std::optional<NodeImage> maskScratch;
        const NodeImage* mask = requiredInputAtNodeSize(context, header_, fields_.mask, maskScratch, error);
        if (!mask)
            return error;
        std::optional<NodeImage> sourceScratch;
        const NodeImage* source = nullptr;
        if (fields_.source) {
            source = requiredInputAtNodeSize(context, header_, *fields_.source, sourceScratch, error);
            if (!source)
                return error;
        }
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        renderDistance(*mask, source, *output, settings);
        return {};
    }

private:
    Fields fields_;
};

} // namespace

// Flags A: tiling at 0-1, depth at 2-3, function at 4. Flags B: mode of "distance" at 0-1,
// "source" connected at 2, "combinedistance" at 3, pixel-size pair mode at 4-5, tail words
// at 7. Body: the "distancemode" byte, three zero bytes and the "mask" node; the "source" node
// when connected; the tail with pair; "distance"; the "distancemode" function when the byte is 7.
std::unique_ptr<EngineNode> parseDistanceNode(RecordReader& reader)
{
    const uint8_t a = reader.flagsA();
    const uint8_t b = reader.flagsB();
    NodeHeader header;
    header.tiling = a & 3u;
    header.depth = (a >> 2) & 3u;
    DistanceNode::Fields fields;
    fields.combine = (b & 0x8u) != 0;
    uint8_t padding[3] = {};
    if (!reader.u8(fields.mode) || !reader.bytes(padding, sizeof padding))
        return nullptr;
    if (padding[0] != 0 || padding[1] != 0 || padding[2] != 0)
        reader.fail("the bytes after its distance mode are not zero");
    else if (fields.mode > modeFromFunction)
        reader.fail(formatText("its distance mode byte is %u", fields.mode));
    if (!reader.ok() || !reader.nodeReference(fields.mask))
        return nullptr;
    if (b & 0x4u) {
        uint32_t source = 0;
        if (!reader.nodeReference(source))
            return nullptr;
        fields.source = source;
    }
    if (!readTailWithPair(reader, (a & 0x10u) != 0, (b & 0x80u) != 0, (b >> 4) & 3u, header)
        || !readWordOrFunction(reader, b & 3u, fields.distance))
        return nullptr;
    if (fields.mode == modeFromFunction && !readParameter(reader, 2, 1, fields.modeFunction))
        return nullptr;
    return std::make_unique<DistanceNode>(header, std::move(fields));
}

} // namespace Vornik::QuelmCpu
