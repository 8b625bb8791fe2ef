/*
 * Checks that the filter nodes in a package's graphs can be used: isPackageValid walks all folders
 * and hands each graph to isGraphValid, and the first bad graph settles the answer. A package
 * without graphs is valid.
 */
#include "nodes/PackageValidity.h"

#include "nodes/DataDescAccessor.h"
#include "qlm/content/Graph.h"
#include "qlm/content/Package.h"

#include <vector>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

bool isPackageValid(const Package& package)
{
    // Folders nest as deep as the file says: walk them with a list of our own, not the stack.
    std::vector<const Content*> pending{&package.content};
    while (!pending.empty()) {
        // The last folder found is visited first; order does not affect the result.
        const Content* content = pending.back();
        pending.pop_back();
        for (std::size_t i = 0; i < content->size(); ++i) {
            const ContentObjectBase* item = content->itemAt(i);
            if (const auto* group = dynamic_cast<const Group*>(item))
                pending.push_back(&group->content);
            else if (const auto* graph = dynamic_cast<const Graph*>(item); graph && !isGraphValid(*graph))
                return false;
        }
    }
    return true;
}

bool isGraphValid(const Graph& graph)
{
    const QLMData::Desc::Filters& filters = DataDescAccessor::instance()->getFilters();
    for (std::size_t i = 0; i < graph.compNodes.size(); ++i) {
        const CompNode* node = graph.compNodes.itemAt(i);
        const CompFilter* filter = node->compImplementation.valueAs<CompFilter>();
        // Nodes with another kind of implementation are not judged.
        if (!filter)
            continue;
        // A filter node needs both a known filter and at least one output.
        if (!filters.getFilterByIdentifier(filter->filter.value()) || node->compOutputs.size() == 0)
            return false;
    }
    return true;
}

} // namespace Zelk::QLMDataControl
