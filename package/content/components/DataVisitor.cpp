/*
 * Walks a package's folders, graphs, nodes and FX-map data depth first and hands what it meets to
 * virtual hooks that do nothing by default. run brackets the walk with begin and end; visit picks
 * the hook by dynamic type and then descends through visitItems, which calls visit again. Nodes go
 * through visitCompNodeChildren, since what lies below them depends on their implementation.
 */
#include "package/content/components/DataVisitor.h"

#include "core/messages/Msg.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"

namespace Zelk::QLMData {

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

// The first matching type decides, and a hook runs before the object's children are read, so the
// walk sees what the hook changed in them. A package has no hook of its own, and null or another
// kind of object is passed over.
void DataVisitor::visit(Data::BaseObject* object)
{
    if (auto* package = dynamic_cast<Content::Package*>(object)) {
        visitItems(package->content);
    } else if (auto* graph = dynamic_cast<Content::Graph*>(object)) {
        visitGraph(graph);
        visitItems(graph->compNodes);
    } else if (auto* group = dynamic_cast<Content::Group*>(object)) {
        visitGroup(group);
        visitItems(group->content);
    } else if (auto* node = dynamic_cast<Content::CompNode*>(object)) {
        visitCompNode(node);
        visitCompNodeChildren(node);
    } else if (auto* fxMapGraph = dynamic_cast<Content::FxMapGraph*>(object)) {
        visitFxMapGraph(fxMapGraph);
        visitItems(fxMapGraph->paramsGraphDatas);
    } else if (auto* data = dynamic_cast<Content::FxMapData*>(object)) {
        visitFxMapData(data);
    }
}

// An instance gets one hook and nothing below it is walked. A filter gets visitCompFilter, then a
// second hook if its kind has one, then a visit of its FX-map graphs. Other implementations get no
// call.
void DataVisitor::visitCompNodeChildren(Content::CompNode* node)
{
    if (auto* instance = node->compImplementation.valueAs<Content::CompInstance>()) {
        visitCompInstance(instance);
        return;
    }
    auto* filter = node->compImplementation.valueAs<Content::CompFilter>();
    if (!filter)
        return;
    visitCompFilter(filter);
    // Read after visitCompFilter, so a kind changed by that hook selects the second one.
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
    const auto* package = dynamic_cast<const Content::Package*>(m_root);
    if (!package)
        return {};
    // Stops at the first match: with uids 5, 9 and 9, asking for 9 gives the filename of the
    // second entry. The cast is unchecked and relies on the list's item type being Dependency.
    for (const Data::BaseObject* item : package->dependencies) {
        const auto* dependency = static_cast<const Content::Dependency*>(item);
        if (dependency->uid.value() == uid)
            return QString::fromStdString(dependency->filename.value());
    }
    return {};
}

void DataVisitor::begin(Data::BaseObject*, const QSharedPointer<Core::Msg>&) {}
void DataVisitor::end() {}
void DataVisitor::visitGraph(Content::Graph*) {}
void DataVisitor::visitGroup(Content::Group*) {}
void DataVisitor::visitCompNode(Content::CompNode*) {}
void DataVisitor::visitCompInstance(Content::CompInstance*) {}
void DataVisitor::visitCompFilter(Content::CompFilter*) {}
void DataVisitor::visitFxMapFilter(Content::CompFilter*) {}
void DataVisitor::visitBlendFilter(Content::CompFilter*) {}
void DataVisitor::visitCurveFilter(Content::CompFilter*) {}
void DataVisitor::visitFxMapGraph(Content::FxMapGraph*) {}
void DataVisitor::visitFxMapData(Content::FxMapData*) {}

} // namespace Zelk::QLMData
