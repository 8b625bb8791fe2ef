/*
 * Carries the id and the cause of one change and answers whether a selection or an instance path
 * has to react to it. A context built without an explicit id is profiled, and its destructor
 * closes the measurement; copies and results of withChangedObject keep the id but leave the timing
 * alone. Both kinds of test look at the changed object first: a null one, or one outside the data
 * tree, concerns everybody, a graph or compositing node is matched by identity, and another kind
 * of object concerns nobody.
 */
#include "control/qlm/controllers/graphs/InvalidationContext.h"

#include "core/components/ComponentsTable.h"
#include "core/Profiler.h"
#include "data/modification/ModificationContext.h"
#include "data/object/NodeInstancePath.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/renders/GraphSelection.h"
#include "control/qlm/SettingsComponent.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

namespace {

// Contexts made during one modification share its id, which lets a node controller skip the second
// of two invalidations with the same cause.
std::uint64_t currentOrFreshId()
{
    const std::optional<std::uint64_t> running = Data::ModificationContext::currentId();
    return running ? *running : Data::ModificationContext::nextId();
}

} // namespace

InvalidationContext::InvalidationContext()
    : InvalidationContext(currentOrFreshId(), true, ObjectBox())
{
}

InvalidationContext::InvalidationContext(const ObjectBox& changed)
    : InvalidationContext(currentOrFreshId(), true, changed)
{
}

InvalidationContext::InvalidationContext(std::uint64_t id, bool profiled, const ObjectBox& changed)
    : id(id), changed(changed), profiled(profiled)
{
    // Without a settings component the flag keeps its default, false.
    if (const auto settings = Core::ComponentsTable::get<SettingsComponent>())
        inContextEdition = settings->isInContextEditionEnabled();
    if (profiled)
        if (const auto profiler = Core::ComponentsTable::get<Core::Profiler>())
            Core::profileBegin(profiler.data(), getProfileLabel());
}

// A copy does not own the measurement: only the context that started it ends it.
InvalidationContext::InvalidationContext(const InvalidationContext& other)
    : id(other.id), changed(other.changed), inContextEdition(other.inContextEdition)
{
}

InvalidationContext::~InvalidationContext()
{
    // The label is rebuilt from id, so it equals the one passed at the start only while id, a
    // public field, stays unchanged.
    if (profiled)
        if (const auto profiler = Core::ComponentsTable::get<Core::Profiler>())
            Core::profileEnd(profiler.data(), getProfileLabel());
}

InvalidationContext InvalidationContext::withChangedObject(const ObjectBox& object) const
{
    return InvalidationContext(id, false, object);
}

std::string InvalidationContext::getProfileLabel() const
{
    return "Invalidation (" + std::to_string(id) + ")";
}

bool InvalidationContext::concerns(const GraphSelection& selection) const
{
    return concerns(selection.graph, selection.nodes);
}

bool InvalidationContext::concerns(const Data::DataPointerBox<QLMData::Content::Graph>& graph,
                                   const std::vector<Data::DataPointerBox<QLMData::Content::CompNode>>& nodes) const
{
    const Data::BaseObject* object = changed.get();
    if (!object || !object->isInDataTree())
        return true;
    if (const auto* changedGraph = dynamic_cast<const QLMData::Content::Graph*>(object)) {
        // Only the first node is looked at, which takes for granted that the given nodes share one
        // graph; without nodes the graph itself is the reference.
        const Data::BaseObject* reference = nodes.empty() ? static_cast<const Data::BaseObject*>(graph.get())
                                                          : static_cast<const Data::BaseObject*>(nodes.front().get());
        if (!reference)
            return false;
        const auto* owner = dynamic_cast<const QLMData::Content::Graph*>(reference);
        if (!owner)
            owner = Data::findAncestor<QLMData::Content::Graph>(reference->parent());
        return owner == changedGraph;
    }
    // With no nodes any_of gives false, so a changed node does not concern a selection made of a
    // graph alone.
    if (dynamic_cast<const QLMData::Content::CompNode*>(object))
        return std::any_of(nodes.begin(), nodes.end(), [object](const auto& node) { return node.get() == object; });
    return false;
}

bool InvalidationContext::concerns(const Data::NodeInstancePath& instance) const
{
    return concernsInstance(instance.node.get(), instance.instancePath);
}

bool InvalidationContext::concernsInstance(const Data::BaseObject* object, const std::vector<ObjectBox>& path) const
{
    const Data::BaseObject* changedObject = changed.get();
    if (!changedObject || !changedObject->isInDataTree())
        return true;
    if (dynamic_cast<const QLMData::Content::Graph*>(changedObject)) {
        // For the path [A, B] and the object C, A decides: the graph found above it must be the
        // changed one, and those holding B and C are not looked at.
        const Data::BaseObject* top = path.empty() ? object : path.front().get();
        return top && Data::findAncestor<QLMData::Content::Graph>(top) == changedObject;
    }
    if (dynamic_cast<const QLMData::Content::CompNode*>(changedObject))
        return std::any_of(path.begin(), path.end(), [changedObject](const ObjectBox& box) { return box.get() == changedObject; });
    return false;
}

} // namespace Zelk::QLMDataControl
