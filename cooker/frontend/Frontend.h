#pragma once

// The cooker's front end: the package content behind a cook's output list becomes graph
// structures, one per requested package graph, with their nodes, parameters, inputs,
// outputs and presets, finalised so that every connection names its source node.

#include "cooker/frontend/FuncGraphLoader.h"
#include "cooker/parameters/InputBridges.h"
#include "cooker/structures/Structures.h"
#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"

#include <boost/intrusive_ptr.hpp>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Zelk::Data {
class BaseObject;
} // namespace Zelk::Data

namespace Zelk::QLMData::Content {
struct CompFilter;
struct CompNode;
struct FxMapGraph;
struct Graph;
struct GraphOutput;
struct Group;
struct Package;
struct PackagesList;
struct Parameter;
struct ParamInput;
struct ParamsArray;
struct Preset;
struct PresetInput;
struct Resource;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMData::Desc {
class Filter;
class Filters;
class ParametersSet;
struct DescParameter;
} // namespace Zelk::QLMData::Desc

namespace Zelk::Cooker {
class Errors;
}

namespace Zelk::Core {
class ObjectPathCache;
}

namespace Zelk::Cooker::Detail {

// The text of a string attribute of the content, valid while the content lives.
inline const char* borrow(const Data::Attribute<std::string>& text)
{
    return text.value().c_str();
}

// Marks of the node walk of finalisation (the other flag bits belong to the cook passes).
enum FrontendNodeMarks : std::uint8_t {
    NeededMark = 0x04,      // the node must be cooked; with deferred content, only such nodes load it
    LoadVisitedMark = 0x10, // the marking walk has reached the node
    UnrequestedMark = CompNodeStruct::NoOutputMark, // an output node that no request asked for
};

// First uid drawn for synthetic nodes in deterministic mode (then counted up).
constexpr std::uint32_t DeterministicUidBase = 0x7E570000;

// Uid of the output node made for a requested output of a node that is not an output bridge.
constexpr std::uint32_t RequestedOutputNodeUid = 0xFFEEAABB;

// Graph instances nest at most this deep; a deeper instance is refused (hostile packages).
constexpr std::size_t MaxInstanceNesting = 64;
// At most this many instanced graphs per cook: graphs that instance others several times each,
// a few levels deep, would otherwise multiply without end.
constexpr std::size_t MaxInstancedGraphs = 65536;

class Frontend
{
public:
    using GraphPtr = std::shared_ptr<GraphStruct>;
    using NodePtr = boost::intrusive_ptr<CompNodeStruct>;
    using ParamPtr = boost::intrusive_ptr<ParamStruct>;
    using ParamMap = decltype(ParametersBaseStruct::parameters);
    using NodesByUid = decltype(GraphStruct::nodeByUid);
    using Root = const Data::BaseObject*;

    // errors: the cook's diagnostics; options: the cook's option word (0x40 deterministic);
    // cache: records of earlier cooks that requested outputs may be served from (or none).
    Frontend(Errors& errors, std::uint32_t options, Core::ObjectPathCache* cache = nullptr);
    ~Frontend();
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // One operation per kind of output-list entry; false makes the front end fail. `root` is
    // the object against which package URLs resolve.
    bool loadPackagesListContent(Root root, const QLMData::Content::PackagesList& list);
    bool loadPackageContent(Root root, const QLMData::Content::Package& package);
    bool loadGroupContent(Root root, const QLMData::Content::Group& group);
    bool loadGraphStruct(Root root, const QLMData::Content::Graph& graph, bool deferNodeContent);
    bool loadNodeOutput(Root root, const RequestedOutput& output);
    bool loadPostFilterGraph(Root root, const QLMData::Content::Package& package);
    // After the whole output list: finalises every graph still unfinalised (deferred mode).
    // False when content that the cooker cannot cook yet was met; its diagnostics are added.
    bool finishLoading(Root root);

    std::shared_ptr<ResourceStruct> loadResource(Root root, const QLMData::Content::Resource& resource);

    const std::vector<GraphPtr>& graphs() const { return m_graphs; }
    const GraphPtr& colorPostFilter() const { return m_colorPostFilter; }
    const GraphPtr& grayscalePostFilter() const { return m_grayscalePostFilter; }
    // The first registered graph of that URL; empty for an empty URL or none.
    GraphPtr findGraphStruct(const QString& url) const;
    // Whether loading failed: a connection cycle, a graph instance that could not be loaded,
    // a missing connection source, a parameter value of an unknown type or a refused function
    // graph (all reported).
    bool hasFailed() const
    {
        return m_cycle || m_refusedInstance || m_missingSource || m_unknownValue || m_funcGraphs.hasRefused();
    }

    // Graph loading.
    bool loadCompGraph(Root root, const GraphPtr& graph, const QLMData::Content::Graph& content, bool deferNodeContent);
    NodePtr loadCompNode(Root root, const QLMData::Content::CompNode& content, GraphStruct& graph,
                         bool deferNodeContent);
    // A synthetic node that copies its one input of the given type: a "warp" of zero
    // intensity for images, a "valueprocessor" returning "#input" for values.
    NodePtr makePassthroughNode(GraphStruct& graph, std::uint32_t type);
    // Replaces the node by a new passthrough node fed by it; the new node is in no list.
    void insertPassthroughAfter(NodePtr& node);
    void loadNodeContent(Root root, const QLMData::Content::CompNode& content, CompNodeStruct& node);
    void loadFilterNodeContent(Root root, const QLMData::Content::CompFilter& content, CompNodeStruct& node);
    void warnOfColourMode(const QLMData::Content::CompFilter& content, const CompNodeStruct& node);

    // Key arrays of gradient map and curve nodes, parametrisation graphs of FX-map nodes.
    boost::intrusive_ptr<GradientStruct> loadGradient(Root root,
                                                      const Data::ContainerList<QLMData::Content::ParamsArray>& arrays,
                                                      CompNodeStruct& node);
    boost::intrusive_ptr<CurveStruct> loadCurve(Root root, const QLMData::Content::CompFilter& content,
                                                CompNodeStruct& node);
    void loadParametrizationGraph(Root root, const QLMData::Content::FxMapGraph& content, CompNodeStruct& node);
    // An FX-map entry (its values or a node) of a type the filter has no FX-map node set for:
    // the entry is left out, and the cook fails.
    void unknownEntryType(const CompNodeStruct& node, const QLMData::Content::FxMapGraph& content, const QString& kind,
                          unsigned int uid, const std::string& type, const Data::BaseObject* entry);

    // Parameters.
    void loadParameters(Root root, const Data::ContainerList<QLMData::Content::Parameter>& list,
                        const QLMData::Desc::ParametersSet* ownSet, bool useCommon, ParametersBaseStruct* owner,
                        ParamMap& target);
    ParamPtr loadParameter(Root root, const QLMData::Content::Parameter& content, ParametersBaseStruct* owner,
                           const QLMData::Desc::DescParameter* desc);

    // Graph inputs, outputs and presets.
    bool loadGraphInput(Root root, const QLMData::Content::ParamInput& content, GraphStruct& graph, int index);
    void loadGraphOutput(Root root, const QLMData::Content::GraphOutput& content, GraphStruct& graph);
    void loadPreset(Root root, const QLMData::Content::Preset& content, GraphStruct& graph);
    bool loadPresetInput(Root root, const QLMData::Content::PresetInput& content, PresetStruct& preset);

    // Finalisation, once per graph.
    void finalizeGraph(GraphPtr graph, Root root, const QLMData::Content::Graph& contentGraph, bool deferred);
    // Adds the output node of a request of a node's output; false, with the error added to the
    // cook's records, when the graph holds no node of the content node's uid.
    [[nodiscard]] bool addRequestedOutputNode(GraphStruct& graph, const QLMData::Content::CompNode& contentNode,
                                              std::uint32_t outputUid, std::int32_t requestId);
    // Marks the start node and, iteratively, every source it needs, as needed; a node whose
    // requested output (outputUid for an instance) an earlier cook's record covers stops it.
    void markUsedNodes(CompNodeStruct& start, std::uint32_t outputUid, const NodesByUid& nodesByUid);
    // Points the connection at its source node; false when no node has its source uid.
    static bool resolveConnection(Connection& connection, const NodesByUid& nodesByUid, bool keepInstance);
    // Whether the connection names an output uid that its source, a node of a single content
    // output, lacks (0 names the single output).
    static bool namesMissingOutput(const Connection& connection, const NodesByUid& nodesByUid);

    // Fresh uids: a draw is the calendar time in seconds plus the process-wide uid counter;
    // in deterministic mode the next value of a counter of this front end instead.
    std::uint32_t drawUid();
    // While the candidate is taken in the map, a new draw replaces it.
    std::uint32_t replacementDraw(std::uint32_t candidate, const NodesByUid& nodesByUid);
    // From a draw: while taken or 0, add (a new draw) & 0xFF.
    std::uint32_t additiveDraw(const NodesByUid& nodesByUid);

    // Graph instances: a fresh subgraph per instance node, loaded, finalised and mapped to the
    // instance's outputs; refused for an instance of an enclosing graph or nested too deep.
    void loadInstanceNode(Root root, const QLMData::Content::CompNode& content, CompNodeStruct& node);
    // Copies the (finalised, flattened) subgraph of instance into parent and redirects the
    // instance's outputs to the copies.
    void flattenInstance(GraphStruct& parent, const NodePtr& instance);
    // Rewires one connection of a copy; a cleared identifier asks the caller to drop it.
    void inlineConnection(GraphStruct& parent, CompNodeStruct& instance, CompNodeStruct& copy,
                          Connection& connection, const char* mainInput);
    InputBridgeStack& bridges() { return m_bridges; }

    // Function graphs of dynamic values and package functions. Package functions go to the
    // cook's function cache once it is attached (until then to one of this front end).
    FuncGraphLoader& funcGraphs() { return m_funcGraphs; }
    void attachFunctionCache(FunctionMap& cache) { m_funcGraphs.useFunctionCache(cache); }

    // Reuse of records of earlier cooks (the object path cache).
    bool isOutputCached(CompNodeStruct& node, std::uint32_t outputUid);
    void replaceInstanceByCachedOutputs(GraphStruct& graph, CompNodeStruct& instance);
    void recordInstanceOutputs(CompNodeStruct& instance);

private:
    bool loadContentList(Root root, const Data::BaseObject& content);
    // Rebuilds a graph read from a compiled assembly (its content carries the assembly).
    void importCompiledGraph(GraphStruct& graph, const QLMData::Content::Graph& contentGraph);
    // Reports a connection cycle among the graph's resolved connections; true when none.
    bool checkAcyclic(const GraphStruct& graph);
    const QLMData::Desc::Filter* filterByEnum(int id) const;
    void addError(int level, int code, const QString& message, const Data::BaseObject* object);
    std::uint32_t options() const { return m_options; }

    Errors& m_errors;
    std::uint32_t m_options;
    const QLMData::Desc::Filters& m_filters;
    const QLMData::Desc::ParametersSet* m_commonParams;
    const QLMData::Desc::ParametersSet* m_inputParams;

    std::vector<GraphPtr> m_graphs;
    std::map<QString, std::shared_ptr<ResourceStruct>> m_resources;
    GraphPtr m_colorPostFilter;
    GraphPtr m_grayscalePostFilter;
    bool m_cycle = false;
    bool m_refusedInstance = false;
    bool m_unknownValue = false;
    bool m_missingSource = false; // a needed connection names a node or output that does not exist
    std::size_t m_instancedGraphs = 0;
    Core::ObjectPathCache* m_cache;
    InputBridgeStack m_bridges;
    std::vector<RequestedOutput> m_nodeRequests; // every requested node output, in list order
    std::uint32_t m_nextDeterministicUid = DeterministicUidBase;
    FunctionMap m_ownFunctions;
    FuncGraphLoader m_funcGraphs;
};

} // namespace Zelk::Cooker::Detail
