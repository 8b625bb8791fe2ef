#pragma once
// One compositing graph while it is cooked, owning its nodes, outputs, inputs and presets.

#include "cooker/parameters/InheritedValue.h"
#include "cooker/structures/GraphOutputStruct.h"
#include "cooker/structures/ParamInputStruct.h"
#include "cooker/structures/ParametersBaseStruct.h"
#include "cooker/structures/RequestedOutput.h"
#include "data/object/SecuredObject.h"
#include "package/content/descriptions/DescParameter.h"

#include <boost/container/flat_map.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/noncopyable.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Zelk::Cooker::Detail {

class AssemblyDocument;

// An output node of a graph (kinds 1 and 8).
struct OutputNodeEntry
{
    boost::intrusive_ptr<CompNodeStruct> node;
    // -1 for a node standing for a graph output; the requested output's uid for kind 8.
    int requestedOutput = -1;
    GraphOutputStruct* output = nullptr; // null for kind 8 and when no description matches
};

// The graph and node holding the instance node of an instanced graph.
struct InstanceParent
{
    GraphStruct* graph = nullptr;
    CompNodeStruct* node = nullptr;
};

using InstancePath = std::vector<Data::NodeInstancePath::Box>;

// One compositing graph while it is cooked: the root graph, the graphs it instantiates and
// the graphs the cooker builds itself. Owns its nodes, outputs, inputs and presets.
struct GraphStruct : ParametersBaseStruct, boost::noncopyable
{
    explicit GraphStruct(const QLMData::Desc::ParametersSet* commonParameters);
    ~GraphStruct() override;

    // Looks the identifier up in commonParameters.
    const QLMData::Desc::DescParameter* findParameterDesc(const char* identifier) const override;

    // The content handles of the instance nodes that lead to this graph, outermost first
    // (empty for the root graph). Fills and returns path.
    InstancePath& getInstancePath(InstancePath& path) const;
    // base + 1000000, stepped by 100003 (wrapping) past every uid of a node or input.
    std::uint32_t makeFreeUid(std::uint32_t base) const;
    // The graph as its package names it ("pkg:///a/b": the URL without the id of the open
    // package, which changes from run to run), what messages call it; made once per URL.
    const QString& name() const;
    // First input (uid order) whose identifier equals identifier; null when none.
    ParamInputStruct* findInputByIdentifier(const char* identifier) const;

    bool isLoaded() const { return (loadState & 0xFF) != 0; }
    void setLoaded() { loadState = static_cast<std::uint16_t>(loadState | 0x01); }
    bool isComposited() const { return (loadState & 0xFF00) != 0; }
    void setComposited() { loadState = static_cast<std::uint16_t>(loadState | 0x0100); }

    const QLMData::Desc::ParametersSet* commonParameters;
    QString url;
    std::vector<boost::intrusive_ptr<CompNodeStruct>> nodes; // kinds 0, 2 and 7, in load order
    std::vector<OutputNodeEntry> outputNodes;                // kinds 1 and 8
    std::vector<boost::intrusive_ptr<CompNodeStruct>> inputNodes;
    boost::container::small_vector<GraphOutputStructPtr, 8> outputs;
    boost::container::flat_map<std::uint32_t, ParamInputStructPtr> inputs;
    const char* primaryInput = nullptr;
    // Default uniform nodes for grayscale (A) and colour (B), made on demand.
    boost::intrusive_ptr<CompNodeStruct> specialNodeA;
    boost::intrusive_ptr<CompNodeStruct> specialNodeB;
    std::unordered_map<std::uint32_t, CompNodeStruct*> nodeByUid;
    // Receives the descriptions of the graph's value inputs ("__main__").
    QLMData::Desc::ParametersSet mainParameters;
    // First byte: the loaded mark; second byte: the composited mark.
    std::uint16_t loadState = 0;
    // Load bookkeeping of the front end.
    std::uint8_t requested = 0;
    std::uint8_t finalized = 0;
    Data::DataPointerBox<QLMData::Content::Graph> content;
    std::optional<InstanceParent> instanceParent;
    boost::container::small_vector<std::shared_ptr<GraphStruct>, 4> childGraphs;
    InheritedValueMapPtr cachedValues;
    std::optional<Data::DataPointerBox<QLMData::Content::Graph>> sourceContent;
    const char* label = nullptr;
    const char* graphType = nullptr;
    const char* keywords = nullptr;
    const char* description = nullptr;
    const char* category = nullptr;
    const char* author = nullptr;
    const char* authorUrl = nullptr;
    const char* userTags = nullptr;
    bool hideInLibrary = false;
    float physicalSize[3] = {0.0f, 0.0f, 0.0f};
    std::vector<std::shared_ptr<PresetStruct>> presets;
    std::string iconFileName;
    std::string iconData;
    std::vector<RequestedOutput> nodeOutputRequests;
    // name() and the URL it was made of.
    mutable QString namedUrl;
    mutable QString urlName;
    // The compiled assembly the graph was rebuilt from; its nodes point into it.
    std::shared_ptr<AssemblyDocument> compiledGraph;
};

} // namespace Zelk::Cooker::Detail
