#pragma once
// The cook passes over the merged graph, in the order the cook driver runs them.

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <QString>

#include <cstdint>
#include <vector>

namespace Zelk::Cooker::Detail {

struct CompNodeStruct;
struct GraphStruct;
struct CookPassContext;

// The cook passes over the cooked graph, in the order the cook driver runs them
// (runCookPasses). Each works on pass.root; none recurses over connections or instances.

// Runs every pass in order, then adds the built-in inputs "$time" and "$normalformat".
// False only when a pass met values it cannot read; a level-2 diagnostic then names the
// problem.
bool runCookPasses(CookPassContext& pass);

// Builds pass.root from the loaded graphs that carry the loaded mark: nodes, output nodes,
// outputs and inputs side by side, uids salted per graph, the built-in inputs of the
// exposed parameters, value bridges turned into input values. Always true.
bool mergeGraphs(CookPassContext& pass);
// The CRC-32 of the graph's URL without its "dependency" query item, ":///" as "://".
std::uint32_t graphSalt(const QString& url);
QString normalizeGraphUrl(const QString& url);
// Appends the salted uids of the inputs of graph named by visibility conditions.
void collectVisibilityInputs(CookPassContext& pass, const GraphStruct& graph, std::uint32_t salt);

// With OptionExposeInputNodes: nodes whose single output a graph input overrides become
// kind 6 and that input joins the cooked graph. Always true.
bool replaceOverriddenOutputs(CookPassContext& pass);
// Drops instance nodes and filters without an output type, gives every image input a
// source of the wanted image type, and points output entries at the producing nodes.
void resolveConnections(CookPassContext& pass);
// The graph's transparent-black "uniform" node of the image type (2 grayscale, else
// colour), made on first request and appended to created.
CompNodeStruct* getDefaultUniformNode(CookPassContext& pass, GraphStruct& graph, std::uint32_t type,
                                      std::vector<boost::intrusive_ptr<CompNodeStruct>>& created);

// Keeps the nodes that reach an output (reachable mark) and the image inputs they read.
void pruneUnreachableNodes(CookPassContext& pass);
// Numbers the value slots of "valueprocessor" nodes feeding nodes with input values.
void assignValueSlots(CookPassContext& pass);
// Resolves the inherited base parameters of every node reachable from an output, the
// nodes a value may depend on first.
void evaluateNodeParameters(CookPassContext& pass);

// Bypasses neutral blends and filters, or turns them into size and format conversions.
// True asks for a second pruning.
bool bypassNeutralNodes(CookPassContext& pass);

// Puts a "transformation" between consumers and image sources whose sizes differ too much.
void insertSizeConversions(CookPassContext& pass);

// Orders the nodes for a low memory peak and numbers them. False when the connections
// form a cycle (a level-2 diagnostic names a node on it).
bool orderNodes(CookPassContext& pass);

// Adds "$time" (0x80000000) and "$normalformat" (0x80000001) unless those uids are taken.
void addBuiltinInputs(CookPassContext& pass);

} // namespace Zelk::Cooker::Detail
