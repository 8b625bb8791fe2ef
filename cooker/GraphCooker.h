#pragma once
// The graph compiler: the content behind an output list cooked into one compiled assembly.

#include "cooker/writers/ExternalFile.h"

#include <QList>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace Zelk::Data {
struct NodeInstancePath;
}
namespace Zelk::Core {
class ObjectPathCache;
}

namespace Zelk::Cooker {

class CookContext;
class OutList;
namespace Detail {
struct InputDescription;
struct OutputDescription;
} // namespace Detail

// The graph compiler: the package content behind an output list becomes one compiled
// assembly. Call, in this order, loadGraph, cook and writeAssembly; the queries are valid
// after cook. One cooker serves one request; every problem is reported in the context's
// diagnostics.
class GraphCooker
{
public:
    // The cooker build number written into assemblies and descriptions.
    static constexpr std::uint32_t BuildNumber = 395105148;

    // The cache is moved in; the caller's is left empty.
    GraphCooker(CookContext& context, Core::ObjectPathCache&& cache);
    GraphCooker(const GraphCooker&) = delete;
    GraphCooker& operator=(const GraphCooker&) = delete;
    ~GraphCooker();

    // The front end; false when it failed (the reasons are in the context's diagnostics).
    bool loadGraph(const OutList& outputs, const std::list<Data::NodeInstancePath>& instancePaths);
    // The cook passes and the built-in inputs; true in every case.
    bool cook();
    // The back end: the assembly into `out` (cleared first) and its content id. False when
    // the back end failed (a level-2 diagnostic says why).
    bool writeAssembly(std::string& out, std::uint32_t& contentId);
    bool writeAssembly(std::string& out, std::uint32_t& contentId, std::uint32_t buildNumber);

    // The description XML of the assembly with content id `asmuid` (from writeAssembly) into
    // `out`, and the files that travel beside it: graph icons, metadata resources
    // ("resources/<n>/<name>") and "metadata.json", in that order. Valid after cook.
    Detail::ExternalFiles writeDescription(std::ostream& out, std::uint32_t asmuid);
    Detail::ExternalFiles writeDescription(std::ostream& out, std::uint32_t asmuid, std::uint32_t cookerBuild);

    // One entry per node of the cooked graph: for a filter node its uid path from the node up
    // through the instance nodes, innermost first; empty for every other node.
    void getOutputUidPaths(std::vector<std::vector<std::uint32_t>>& paths) const;
    // The cooked graph's inputs: an empty URL selects the inputs of every graph, else those of
    // that graph and of the cooked graph itself.
    bool getInputDescriptions(QList<Detail::InputDescription>& out, const std::string& graphUrl) const;
    // The bound outputs of the cooked graph (the second argument is not used).
    bool getOutputDescriptions(QList<Detail::OutputDescription>& out, const std::string& unused = {}) const;
    // The cooked graph's inputs whose defaults became constants of the assembly, with the
    // parameters they fixed (CookContext::cookTimeInputs), but those the assembly also reads
    // when rendering. Valid after writeAssembly.
    std::map<std::string, std::set<std::string>> getCookTimeInputs() const;
    // The requested output of every output node of the cooked graph, in order.
    std::vector<std::uint32_t> getOutputUids() const;
    std::uint64_t getBitmapDataSize() const;

    // The cache of evaluated node values, for the caller's next cook.
    Core::ObjectPathCache takeObjectPathCache();

    class Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace Zelk::Cooker
