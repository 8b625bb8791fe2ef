/*
 * Checks the graphs, functions and identifiers of a package and words the first fault as a line
 * that names the element by its folder path. The package-wide checks each hand a test for one
 * folder's content to firstFolderFault(), which walks the tree and stops at the first text.
 * graphFault() and functionFault() test single elements, for packageFault() as well as for
 * isContentItemValid(), which keeps only the yes or no.
 */
#include "package/nodes/PackageValidity.h"

#include "package/nodes/CompGraphReadCheck.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/FuncGraphReadCheck.h"
#include "package/nodes/UnlinkedInputCheck.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "core/text/NearNames.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PackageValidity", text);
}

// The built-in filters' identifiers, sorted, for the "did you mean" of an unknown one.
const QStringList& filterIdentifiers()
{
    // Made when the first unknown filter turns up, since all() builds every kind. It is never
    // refreshed, so descriptions added afterwards are not suggested. Sorting matters because the
    // hash map's order is arbitrary.
    static const QStringList identifiers = [] {
        QStringList names;
        for (const auto& [identifier, filter] : DataDescAccessor::instance()->getFilters().all().byIdentifier)
            names << QString::fromStdString(identifier);
        names.sort();
        return names;
    }();
    return identifiers;
}

QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

// The first text fault gives for a folder's content and the path of its folder ("" or ending
// in "/"), folders included; none when it gives none.
template <class Fault>
std::optional<QString> firstFolderFault(const Package& package, Fault fault)
{
    // Folders nest as deep as the file says: walk them with a list of our own, not the stack.
    // Each folder's content comes with its path, the start of its graphs' paths.
    std::vector<std::pair<const Content*, QString>> pending{{&package.content, QString()}};
    // The last folder pushed is taken first: a folder's own content comes before its subfolders,
    // and of two sibling folders the later one is visited first. The fault reported is the first
    // in this order, not in the file's.
    while (!pending.empty()) {
        // Copies the pair, since pop_back() destroys the element and the loop below may reallocate
        // the vector. The copied path starts those of the subfolders: group "b" in "a/" gives
        // "a/b/".
        const auto [content, folder] = pending.back();
        pending.pop_back();
        if (std::optional<QString> why = fault(*content, folder))
            return why;
        // The lists are linked: walk them, never index them (that is quadratic).
        for (const Data::BaseObject* object : *content)
            if (const auto* group = dynamic_cast<const Group*>(object))
                pending.emplace_back(&group->content, folder + QString::fromStdString(group->identifier.value()) + '/');
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> packageFault(const Package& package)
{
    return firstFolderFault(package, [](const Content& content, const QString& folder) -> std::optional<QString> {
        for (const Data::BaseObject* object : content) {
            std::optional<QString> fault;
            // Items of other kinds leave the fault empty and are passed over; groups among them
            // are entered by the walk, not here.
            if (const auto* graph = dynamic_cast<const Graph*>(object))
                fault = graphFault(*graph, folder);
            else if (const auto* function = dynamic_cast<const Function*>(object))
                fault = functionFault(*function, folder);
            if (fault)
                return fault;
        }
        return std::nullopt;
    });
}

std::optional<QString> renderedGraphFault(const Package& package)
{
    // Captures the package because instancesFault() needs the whole of it, not just the folder at
    // hand.
    return firstFolderFault(package, [&](const Content& content, const QString& folder) -> std::optional<QString> {
        for (const Data::BaseObject* object : content) {
            const auto* graph = dynamic_cast<const Graph*>(object);
            if (!graph)
                continue;
            const QString where = tr("Graph '%1'").arg(folder + QString::fromStdString(graph->identifier.value()));
            // This text starts at the node, so the graph's name is put in front here. The two
            // checks after it are given the name and return complete lines.
            if (const std::optional<QString> why = unlinkedInputFault(*graph))
                return where + tr(": node ") + *why;
            if (std::optional<QString> why = instancesFault(*graph, package, where))
                return why;
            if (std::optional<QString> why = missingCellValueFault(*graph, where))
                return why;
        }
        return std::nullopt;
    });
}

std::optional<QString> identifierClash(const Package& package)
{
    return firstFolderFault(package, [](const Content& content, const QString& folder) -> std::optional<QString> {
        // A fresh map for each folder, so one identifier may appear again in another folder.
        // Pointers suffice, as the package outlives the call.
        std::unordered_map<std::string, const ContentObjectBase*> named;
        for (const Data::BaseObject* object : content) {
            // Unchecked cast: every item of a content list must derive from ContentObjectBase.
            const auto* item = static_cast<const ContentObjectBase*>(object);
            // A failed emplace leaves the earlier item in place, so first is the other half of the
            // clash. A graph and a function both called "noise" in "a/" are each shown as
            // 'a/noise'. Passing the three texts in one arg() call keeps a "%1" inside an
            // identifier from being replaced.
            if (const auto [first, added] = named.emplace(item->identifier.value(), item); !added)
                return tr("Package: the %1 '%2' and the %3 '%2' have one identifier: each element of a folder needs "
                          "one of its own, as 'pkg:///%2' names one")
                    .arg(first->second->meta().name, folder + QString::fromStdString(item->identifier.value()),
                         item->meta().name);
        }
        return std::nullopt;
    });
}

bool isContentItemValid(const Data::ContainerListBase& list, const Data::BaseObject& item)
{
    // Told by the list's element record, which no other list shares: one call for each of a
    // package's million list items, where a test of the type would compare type names.
    if (&list.meta() != &Content::staticMeta())
        return true;
    // The text is dropped and only its presence counts, so an empty folder path will do.
    if (const auto* graph = dynamic_cast<const Graph*>(&item))
        return !graphFault(*graph, QString());
    const auto* function = dynamic_cast<const Function*>(&item);
    // An item that is neither graph nor function is valid.
    return !function || !functionFault(*function, QString());
}

std::optional<QString> functionFault(const Function& function, const QString& folder)
{
    // Null when the parameter holds no function graph, which counts as no fault.
    const FuncGraph* graph = function.paramValue.valueAs<FuncGraph>();
    const std::optional<QString> why = graph ? funcGraphReadFault(*graph) : std::nullopt;
    if (!why)
        return std::nullopt;
    return tr("Function '%1': ").arg(folder + QString::fromStdString(function.identifier.value())) + *why;
}

std::optional<QString> graphFault(const Graph& graph, const QString& folder)
{
    const QLMData::Desc::Filters& filters = DataDescAccessor::instance()->getFilters();
    for (const Data::BaseObject* object : graph.compNodes) {
        const auto* node = static_cast<const CompNode*>(object);
        const CompFilter* filter = node->compImplementation.valueAs<CompFilter>();
        // A node without a filter implementation has no identifier to look up here.
        if (!filter)
            continue;
        // The lookup also finds hidden filters, and builds the description if this is its first
        // use.
        const bool known = filters.getFilterByIdentifier(filter->filter.value()) != nullptr;
        // A node passes with a known filter and at least one output. Past this line, known
        // therefore means that the outputs are missing.
        if (known && !node->compOutputs.empty())
            continue;
        const QString where =
            tr("Graph '%1': node %2").arg(folder + QString::fromStdString(graph.identifier.value())).arg(node->uid.value());
        const QString name = QString::fromStdString(filter->filter.value());
        if (known)
            return where + tr(" (filter '%1') has no output").arg(name);
        const QStringList nearest = Core::nearNames(name, filterIdentifiers());
        return where + tr(" uses the filter '%1', which is no built-in filter").arg(name) +
               (nearest.isEmpty() ? QString() : tr(": did you mean %1?").arg(quotedList(nearest)));
    }
    // Reached only when every filter node has a known filter and an output, so those faults are
    // reported ahead of whatever this check finds.
    return compGraphReadFault(graph, tr("Graph '%1'").arg(folder + QString::fromStdString(graph.identifier.value())));
}

} // namespace Zelk::QLMDataControl
