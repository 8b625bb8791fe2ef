#include "package/nodes/PackageValidity.h"

#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"

#include <vector>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

bool isPackageValid(const Package& package)
{
    // Folders nest as deep as the file says: walk them with a list of our own, not the stack.
    std::vector<const Content*> pending{&package.content};
    while (!pending.empty()) {
        const Content* content = pending.back();
        pending.pop_back();
        // The lists are linked: walk them, never index them (that is quadratic).
        for (const Data::BaseObject* object : *content) {
            const auto* item = static_cast<const ContentObjectBase*>(object);
            if (const auto* group = dynamic_cast<const Group*>(item))
                pending.push_back(&group->content);
            else if (const auto* graph = dynamic_cast<const Graph*>(item); graph && !isGraphValid(*graph))
                return false;
        }
    }
    return true;
}

bool isContentItemValid(const Data::ContainerListBase& list, const Data::BaseObject& item)
{
    // Told by the list's element record, which no other list shares: one call for each of a
    // package's million list items, where a test of the type would compare type names.
    if (&list.meta() != &Content::staticMeta())
        return true;
    const auto* graph = dynamic_cast<const Graph*>(&item);
    return !graph || isGraphValid(*graph);
}

bool isGraphValid(const Graph& graph)
{
    const QLMData::Desc::Filters& filters = DataDescAccessor::instance()->getFilters();
    for (const Data::BaseObject* object : graph.compNodes) {
        const auto* node = static_cast<const CompNode*>(object);
        const CompFilter* filter = node->compImplementation.valueAs<CompFilter>();
        if (!filter)
            continue;
        if (!filters.getFilterByIdentifier(filter->filter.value()) || node->compOutputs.empty())
            return false;
    }
    return true;
}

} // namespace Zelk::QLMDataControl
