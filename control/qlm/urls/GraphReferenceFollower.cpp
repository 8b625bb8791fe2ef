/*
 * Keeps one resolved graph in step with a path attribute. Two listeners drive it, one on the
 * attribute and one on the content of the packages list; both lead to Impl::follow, which resolves
 * the path again and calls the callback when the outcome differs from the kept graph.
 */
#include "control/qlm/urls/GraphReferenceFollower.h"

#include "data/attribute/Attribute.h"
#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"

namespace Zelk::QLMDataControl {

using QLMData::Content::Graph;
using QLMData::Content::PackagesList;

struct GraphReferenceFollower::Impl
{
    explicit Impl(Changed changed_)
        : changed(std::move(changed_))
    {
    }
    ~Impl()
    {
        // Both listeners are members of this object, so they are taken off the attribute and the
        // list before they are destroyed.
        if (path)
            path->removeListener(&pathListener);
        if (packages)
            packages->content.removeListener(&packagesListener);
    }

    // Takes up the graph the path designates now, announcing it when it differs.
    void follow()
    {
        // An attribute that has itself left the data tree designates nothing, so the followed
        // graph is then let go.
        const GraphBox now = path && path->isInDataTree() ? resolve(*path, path->value()) : GraphBox();
        if (now.get() == graph.get())
            return;
        // The graph is stored before the callback runs, so a callback that calls getGraph sees the
        // new one.
        graph = now;
        changed(graph.get());
    }

    void onPackagesChanged(const Data::DataMessage&)
    {
        // While the followed graph is still in the tree, a package change cannot alter the answer
        // here, and the path is not resolved again.
        if (!graph || !graph->isInDataTree())
            follow();
    }

    Changed changed;
    Data::DataPointerBox<Data::Attribute<std::string>> path;
    Data::DataPointerBox<PackagesList> packages;
    GraphBox graph;
    Data::ListenerBridge<1, 2> pathListener;
    // Any change of the open packages: the followed graph may have left the tree, or a graph
    // of the path come (back) into it.
    Data::ListenerBridge<3, 25> packagesListener;
};

GraphReferenceFollower::GraphReferenceFollower(Changed changed)
    : impl(std::make_unique<Impl>(std::move(changed)))
{
    impl->pathListener.connect([this](const Data::DataMessage&) {
        // Another path is another graph, even when it resolves to the same one.
        if (impl->graph) {
            // Clearing the graph first makes follow see a difference. Going from one graph to
            // another announces null, then the new graph; a path that resolves to nothing
            // announces null once.
            impl->graph = GraphBox();
            impl->changed(nullptr);
        }
        impl->follow();
    });
    impl->packagesListener.connect(impl.get(), &Impl::onPackagesChanged);
}

GraphReferenceFollower::~GraphReferenceFollower() = default;

GraphReferenceFollower::GraphBox GraphReferenceFollower::resolve(const Data::BaseObject& anchor, const std::string& url)
{
    const auto* root = Data::findAncestor<PackagesList>(&anchor);
    if (!root)
        return {};
    const auto found = PkgUrl::resolve(root, QString::fromStdString(url));
    return GraphBox(dynamic_cast<Graph*>(found.get()));
}

void GraphReferenceFollower::attach(Data::Attribute<std::string>& path)
{
    // The boxes are kept so that the destructor can reach what the listeners were added to.
    // Without a packages list above the attribute, only the attribute is listened to and resolve
    // finds no graph.
    impl->path = Data::DataPointerBox<Data::Attribute<std::string>>(&path);
    path.addListener(&impl->pathListener);
    if (auto* list = Data::findAncestor<PackagesList>(&path)) {
        impl->packages = Data::DataPointerBox<PackagesList>(list);
        list->content.addListener(&impl->packagesListener);
    }
    impl->follow();
}

const GraphReferenceFollower::GraphBox& GraphReferenceFollower::getGraph() const
{
    return impl->graph;
}

} // namespace Zelk::QLMDataControl
