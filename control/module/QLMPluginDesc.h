#pragma once
// A QLM graph of an open package as a "qlminstance" node kind of the module system.

#include "data/object/SecuredObject.h"
#include "module/PluginDesc.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Zelk::QLMDataControl {
class CompGraphController;
}

namespace Dyx::ModuleDataControl {

// A QLM graph of an open package as a node kind of the module system ("qlminstance",
// identified by the graph's package URL). Inputs: the common parameters of QLM-graph
// instances, the graph's parameters, its tweak inputs, its entry inputs; outputs: the graph's
// outputs. A change of the graph's input, parameter or output list rebuilds that list
// (new descriptions, then one list-changed signal); a change inside one input or output
// replaces just its entry (one updated signal with the old and the new name). Descriptions
// held from before stay valid for their holders.
class QLMPluginDesc : public Zelk::Module::PluginDesc
{
public:
    using GraphBox = Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>;
    using PropertyMap = Zelk::Module::PropertyDescMapT<Zelk::Module::PropertyDesc>;

    // The graph must be in the data tree.
    QLMPluginDesc(const std::string& path, GraphBox graph);
    ~QLMPluginDesc() override;

    // Null once the graph has left the data tree.
    Zelk::QLMDataControl::CompGraphController* getGraphController() const;
    const GraphBox& getGraph() const { return graph; }

private:
    void rebuildInputs();
    void rebuildOutputs();
    void replaceInputDesc(const std::string& name, std::shared_ptr<Zelk::Module::PropertyDesc> desc);
    void replaceOutputDesc(const std::string& name, std::shared_ptr<Zelk::Module::PropertyDesc> desc);
    template <class Controllers>
    void appendDescsToMap(const Controllers& controllers, PropertyMap& built, int& position,
                          void (QLMPluginDesc::*onChanged)(const std::string&, std::shared_ptr<Zelk::Module::PropertyDesc>),
                          std::vector<boost::signals2::scoped_connection>& connections, PropertyMap& liveMap);

    GraphBox graph;
    std::vector<boost::signals2::scoped_connection> graphConnections;
    std::vector<boost::signals2::scoped_connection> inputConnections;
    std::vector<boost::signals2::scoped_connection> outputConnections;
};

// The description of the QLM graph the package URL designates among the open packages;
// null when none does. Each call makes a new description.
std::shared_ptr<QLMPluginDesc> createQLMPluginDesc(const std::string& path);

} // namespace Dyx::ModuleDataControl
