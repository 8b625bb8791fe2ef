#pragma once
// The plug-in description of an MDL graph used as a node kind: a property per input and output.

#include "package/mdl/MDLGraph.h"
#include "module/IOType.h"
#include "module/PluginDesc.h"
#include "control/module/ModuleGraphIOListener.h"

#include <memory>
#include <optional>
#include <string>

namespace Zelk::QLMDataControl {
class BaseNodeController;
}

namespace Dyx::ModuleDataControl {

// The plug-in description of an MDL graph used as a node kind: one property per graph input
// and output, described from the graph controller's entries. Complete when built; the
// description updater keeps it in step afterwards.
class ModuleGraphPluginDesc : public Zelk::Module::PluginDesc
{
public:
    using GraphBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLGraph>;

    ModuleGraphPluginDesc(std::string identifier, GraphBox graph);
    ~ModuleGraphPluginDesc() override;

    // Appends the descriptions of the listener's entries; one list-changed signal per property added.
    void addGraphIOProperties(Zelk::Module::IOType ioType, const ModuleGraphIOListener& listener);
    // Empty once the graph is gone.
    const GraphBox& getGraph() const { return graph; }

private:
    GraphBox graph;
};

// The MDL graph a package URL designates among the open packages; empty otherwise.
ModuleGraphPluginDesc::GraphBox findMDLGraph(const std::string& url);
// The description of the MDL graph the URL designates, or empty.
std::shared_ptr<ModuleGraphPluginDesc> createModuleGraphPluginDesc(const std::string& url);
// The property of a graph input or output; empty when it is gone or has no type or name.
std::shared_ptr<Zelk::Module::PropertyDesc> createGraphIOPropertyDesc(Zelk::Module::IOType ioType,
                                                                      const ModuleGraphIOListener::GraphIO& io);
// The identifier of the input or output; empty for a side other than input or output.
std::string getGraphIOPropertyName(Zelk::Module::IOType ioType, const ModuleGraphIOListener::GraphIO& io);
// The type of the first parameter's property of the node; the empty type when unknown.
Zelk::Module::Type getGraphIOType(const Zelk::QLMDataControl::BaseNodeController* nodeController);
// The node uid of the graph output with that identifier; none when there is none.
std::optional<unsigned int> getGraphOutputNodeUid(const std::string& url, const std::string& identifier);

} // namespace Dyx::ModuleDataControl
