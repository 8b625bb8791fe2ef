#pragma once
// Keeps the operands of a node instancing a QLM graph in step with that graph's properties.

#include "data/object/BaseObject.h"
#include "module/PropertyDesc.h"
#include "module/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace Zelk::Data {
class ModificationContext;
template <class T>
class Attribute;
} // namespace Zelk::Data

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Dyx::MDLData::Content {
struct MDLGraphNodeImplementationMDLInstance;
}

namespace Dyx::ModuleDataControl::Behavior {

// Keeps the operands of a module-graph node that instances a QLM graph (an MDL instance
// implementation whose path is the graph's package URL) in step with that graph: one value
// operand per property of the graph in a fixed order (the common parameters, the graph's
// parameters, its value inputs, its connectable inputs). A renamed input renames its operand
// (value and links kept); inputs added, removed, retyped or moved add, remove, re-type or move
// operands; an output removed from the graph takes the links leaving that output along.
// It writes only inside the modification that changed the graph, so the writes are undone
// with it; undo and redo are only followed, and loading changes nothing. A graph that leaves
// the data tree leaves the operands as they are; one that comes back (undo, a package
// opened) is followed again.
class SyncModuleQLMInstance
{
public:
    using Implementation = MDLData::Content::MDLGraphNodeImplementationMDLInstance;
    using GraphBox = Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>;

    // One property of the instanced graph as an operand stands for it.
    struct PropertyEntry
    {
        std::string name;
        // The graph input's identifier; empty for the common and graph parameters.
        Zelk::Data::DataPointerBox<Zelk::Data::Attribute<std::string>> nameAttribute;
        std::unique_ptr<Zelk::Module::Value::Data> defaultValue;
    };

    SyncModuleQLMInstance();
    ~SyncModuleQLMInstance();
    SyncModuleQLMInstance(const SyncModuleQLMInstance&) = delete;
    SyncModuleQLMInstance& operator=(const SyncModuleQLMInstance&) = delete;

    // An MDL instance implementation whose path designates a QLM graph.
    static bool isApplicable(const Zelk::Data::BaseObject* object);
    // The QLM graph the implementation's path designates among the packages above it.
    static GraphBox resolveGraph(const Implementation& implementation);
    // "$intern:tiling", "$intern:directx_normal", "$intern:use_physical_size", "$intern:uvw".
    static std::vector<std::shared_ptr<Zelk::Module::PropertyDesc>> commonParameters();
    static std::vector<PropertyEntry> collectProperties(const Zelk::QLMData::Content::Graph& graph);

    // Binds the behaviour to the implementation and follows the graph its path designates.
    void attach(Implementation& implementation);
    // The graph followed now; empty while the path designates none.
    const GraphBox& getGraph() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Dyx::ModuleDataControl::Behavior
