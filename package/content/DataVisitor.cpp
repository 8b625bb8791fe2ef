/*
 * Walks a content tree depth first and calls the hook for an object's kind, where there is one,
 * before going into its children. A package or folder leads to its items, a graph to its nodes, a
 * node to its instance or filter, and a filter to its parameter graphs. The begin and end hooks
 * frame a run, and the held root also serves to look up dependency file names.
 */
#include "package/content/DataVisitor.h"

#include "core/Msg.h"
#include "package/content/Graph.h"
#include "package/content/Package.h"

namespace Zelk::QLMData {

using namespace Content;

DataVisitor::DataVisitor(Data::BaseObject* root, QSharedPointer<Core::Msg> messages)
    : m_root(root)
    , m_messages(std::move(messages))
{
}

DataVisitor::~DataVisitor() = default;

void DataVisitor::run(Data::BaseObject* root, const QSharedPointer<Core::Msg>& messages)
{
    begin(root, messages);
    visit(m_root);
    end();
}

template <class List>
void DataVisitor::visitItems(const List& list)
{
    for (Data::BaseObject* item : list)
        visit(item);
}

void DataVisitor::visit(Data::BaseObject* object)
{
    // The first matching cast decides. An object of no listed type is passed over with all below
    // it, and so is a null object, since every cast on it yields null.
    if (auto* package = dynamic_cast<Package*>(object)) {
        visitItems(package->content);
    } else if (auto* graph = dynamic_cast<Graph*>(object)) {
        visitGraph(graph);
        visitItems(graph->compNodes);
    } else if (auto* group = dynamic_cast<Group*>(object)) {
        visitGroup(group);
        visitItems(group->content);
    } else if (auto* node = dynamic_cast<CompNode*>(object)) {
        visitCompNode(node);
        visitCompNodeChildren(node);
    } else if (auto* fxMapGraph = dynamic_cast<FxMapGraph*>(object)) {
        visitFxMapGraph(fxMapGraph);
        visitItems(fxMapGraph->paramsGraphDatas);
    } else if (auto* data = dynamic_cast<FxMapData*>(object)) {
        visitFxMapData(data);
    }
}

void DataVisitor::visitCompNodeChildren(CompNode* node)
{
    if (auto* instance = node->compImplementation.valueAs<CompInstance>()) {
        visitCompInstance(instance);
        return;
    }
    auto* filter = node->compImplementation.valueAs<CompFilter>();
    if (!filter)
        return;
    visitCompFilter(filter);
    // The specific hook comes on top of the general one: a "blend" filter gets visitCompFilter,
    // then visitBlendFilter, then the walk of its paramsGraphs.
    const std::string& kind = filter->filter.value();
    if (kind == "fxmaps")
        visitFxMapFilter(filter);
    else if (kind == "blend")
        visitBlendFilter(filter);
    else if (kind == "curve")
        visitCurveFilter(filter);
    visitItems(filter->paramsGraphs);
}

QString DataVisitor::getDependencyFilename(unsigned int uid) const
{
    // Dependencies are read from a package, so any other root gives a null QString, as does an
    // unknown uid. If several entries have the uid, the first wins.
    const auto* package = dynamic_cast<const Package*>(m_root);
    if (!package)
        return {};
    for (const Data::BaseObject* item : package->dependencies) {
        const auto* dependency = static_cast<const Dependency*>(item);
        if (dependency->uid.value() == uid)
            return QString::fromStdString(dependency->filename.value());
    }
    return {};
}

// The empty bodies let the walk call each hook without checking whether there is work for it.
void DataVisitor::begin(Data::BaseObject*, const QSharedPointer<Core::Msg>&) {}
void DataVisitor::end() {}
void DataVisitor::visitGraph(Graph*) {}
void DataVisitor::visitGroup(Group*) {}
void DataVisitor::visitCompNode(CompNode*) {}
void DataVisitor::visitCompInstance(CompInstance*) {}
void DataVisitor::visitCompFilter(CompFilter*) {}
void DataVisitor::visitFxMapFilter(CompFilter*) {}
void DataVisitor::visitBlendFilter(CompFilter*) {}
void DataVisitor::visitCurveFilter(CompFilter*) {}
void DataVisitor::visitFxMapGraph(FxMapGraph*) {}
void DataVisitor::visitFxMapData(FxMapData*) {}

} // namespace Zelk::QLMData
