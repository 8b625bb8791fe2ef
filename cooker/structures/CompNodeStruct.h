#pragma once
// One compositing node while it is cooked, with its inputs, requested outputs and overrides.

#include "cooker/parameters/InheritedValue.h"
#include "cooker/structures/Connection.h"
#include "cooker/structures/GraphStruct.h"

#include <boost/container/flat_map.hpp>
#include <boost/container/flat_set.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/container/static_vector.hpp>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Zelk::QLMData::Content {
struct CompNode;
}
namespace Zelk::QLMData::Desc {
class Filter;
}

namespace Zelk::Cooker::Detail {

class BinaryStream;

// The declared type of one input value of a content node.
struct InputValueEntry
{
    std::uint32_t type = 0;
    std::uintptr_t extra = 0;
};

// A request of one output of a node: the output uid and the caller's request id (0: none).
struct OutputRequest
{
    std::uint32_t outputUid = 0;
    std::int32_t requestId = 0;
};

// An output of a node whose value comes from a graph input instead of being computed.
struct OutputOverride
{
    std::uint32_t output = 0; // 0: the node's single output
    std::uint32_t inputUid = 0;
};

// One node of a compositing graph while it is cooked.
struct CompNodeStruct : ParametersBaseStruct,
                        boost::intrusive_ref_counter<CompNodeStruct, boost::thread_unsafe_counter>
{
    // Node kinds.
    enum Kind : std::uint32_t {
        FilterNode = 0,
        OutputBridge = 1,
        InputBridge = 2,
        UnknownNode = 5,
        OverriddenNode = 6, // its output is supplied by the graph input bridgeUid
        InstanceNode = 7,
        OutputRequestNode = 8,
    };
    // Flag bits (seven in use).
    enum Flags : std::uint8_t {
        ReachableMark = 0x01,
        RemovedMark = 0x02,
        InlinedNode = 0x04,
        VisitedMark = 0x08,
        SpareFlag = 0x10,
        NoOutputMark = 0x20,
        ReadsRandomSeed = 0x40,
    };

    explicit CompNodeStruct(const QLMData::Desc::ParametersSet* commonParameters);
    // The same node in its own storage: parameters, gradient, curve, FX-map, bitmap,
    // instanced graph and cached values are shared; the count starts at 0; the uid is kept.
    CompNodeStruct(const CompNodeStruct& other) = default;
    ~CompNodeStruct() override;

    // The filter's "__main__" set first, then commonParameters.
    const QLMData::Desc::DescParameter* findParameterDesc(const char* identifier) const override;

    // The first connection on identifier (exact, case-sensitive), or null.
    Connection* findInputConnection(const char* identifier);
    const Connection* findInputConnection(const char* identifier) const;
    // The source of that connection; null when none or not resolved.
    CompNodeStruct* getInputNode(const char* identifier) const;
    // The request id of the first request of output; 0 when none.
    std::int32_t findOutputRequest(std::uint32_t output) const;
    // The input uid that overrides output; 0 when none.
    std::uint32_t findOutputOverride(std::uint32_t output) const;
    // The instance path of the node's graph; cleared when the node has no graph.
    InstancePath& getInstancePath(InstancePath& path) const;

    bool hasFlag(std::uint8_t flag) const { return (flags & flag) != 0; }
    void setFlag(std::uint8_t flag) { flags = static_cast<std::uint8_t>(flags | flag); }
    void clearFlag(std::uint8_t flag) { flags = static_cast<std::uint8_t>(flags & ~flag); }

    // The scalars together, the first beside the reference count, so that no member pads the
    // record past its allocation size class (a graph holds one record for every node).
    std::uint32_t uid = 0;
    std::uint32_t kind = FilterNode;
    std::uint32_t bridgeUid = 0; // kinds 1, 2, 6, 8: the output, input or requested output
    std::uint32_t orderIndex = 0;
    std::uint32_t type = 0; // value type of the node's output
    std::uint32_t importValue = 0;
    int slotIndex = -1;             // value slot of a "valueprocessor" node
    std::uint32_t memoryWeight = 0; // log2 of the output image's byte size
    std::uint8_t flags = 0;
    const QLMData::Desc::ParametersSet* commonParameters;
    GraphStruct* graph = nullptr;
    // Two inline: most nodes have at most two inputs, and a node of more keeps them beside.
    boost::container::small_vector<Connection, 2> inputs;
    boost::container::flat_map<const char*, InputValueEntry, NameLess> inputValues;
    // The connection of an instance node that feeds the instanced graph's primary input.
    Connection primaryConnection;
    // The size source: the node whose output size this node follows (size conversion pass).
    CompNodeStruct* passValue = nullptr;
    CompNodeStruct* replacedBy = nullptr;
    BinaryStream* recordStream = nullptr; // the node's record in the assembly writer
    const QLMData::Desc::Filter* filter = nullptr;
    boost::intrusive_ptr<GradientStruct> gradient;
    boost::intrusive_ptr<CurveStruct> curve;
    boost::container::static_vector<std::shared_ptr<FxMapStruct>, 1> fxMap;
    QString instanceUrl;
    boost::container::small_vector<OutputOverride, 1> outputOverrides;
    std::shared_ptr<RawDataBitmap> bitmap;
    // Bytes a node rebuilt from a compiled assembly carries unchanged (font, SVG or mask
    // data); they live in the assembly document of the graph.
    const std::uint8_t* dataBlob = nullptr;
    std::uint64_t dataBlobSize = 0;
    std::shared_ptr<GraphStruct> instancedGraph;
    boost::container::flat_map<std::uint32_t, CompNodeStruct*> outputSources;
    boost::container::small_vector<std::uint32_t, 4> uidList; // engine inputs its programs read
    boost::container::flat_set<int> boundOutputs;
    InheritedValueMapPtr cachedValues;
    std::optional<Data::DataPointerBox<QLMData::Content::CompNode>> content;
    std::vector<RequestedOutput> nodeOutputRequests;
    boost::container::small_vector<OutputRequest, 1> outputRequests;
};

using CompNodeStructPtr = boost::intrusive_ptr<CompNodeStruct>;

} // namespace Zelk::Cooker::Detail
