#include "control/module/MDLGraphIsAliveChangeNotifier.h"

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "control/module/ModuleGraphPluginDesc.h"
#include "control/qlm/urls/PkgUrl.h"

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;

namespace {

MDLGraphIsAliveChangeNotifier::GraphAddedSignal sGraphAdded;

bool isAlive(const MDLGraphIsAliveChangeNotifier::GraphBox& graph)
{
    return graph && graph->isInDataTree();
}

} // namespace

struct MDLGraphIsAliveChangeNotifier::Impl
{
    void updateGraph() { graph = findMDLGraph(url.toStdString()); }

    GraphBox graph;
    QString url;
    boost::signals2::scoped_connection graphAddedConnection;
    Zelk::Data::ListenerBridge<5, 4> listener;
};

MDLGraphIsAliveChangeNotifier::MDLGraphIsAliveChangeNotifier(QString url)
    : impl(std::make_unique<Impl>())
{
    impl->url = std::move(url);
    impl->updateGraph();
    init();
}

MDLGraphIsAliveChangeNotifier::MDLGraphIsAliveChangeNotifier(GraphBox graph)
    : impl(std::make_unique<Impl>())
{
    impl->url = Zelk::QLMDataControl::PkgUrl::fromObject(graph.get());
    impl->graph = std::move(graph);
    init();
}

MDLGraphIsAliveChangeNotifier::~MDLGraphIsAliveChangeNotifier()
{
    // A graph out of the tree may still hold the entry: take it back from any graph held.
    if (impl->graph)
        impl->graph->removeListener(&impl->listener);
    impl->graphAddedConnection.disconnect();
    impl.reset();
}

const MDLGraphIsAliveChangeNotifier::GraphBox& MDLGraphIsAliveChangeNotifier::getGraph() const
{
    return impl->graph;
}

const QString& MDLGraphIsAliveChangeNotifier::getUrl() const
{
    return impl->url;
}

MDLGraphIsAliveChangeNotifier::GraphAddedSignal& MDLGraphIsAliveChangeNotifier::getGraphAddedSignal()
{
    return sGraphAdded;
}

void MDLGraphIsAliveChangeNotifier::init()
{
    impl->listener.connect([this](const Zelk::Data::DataMessage& message) {
        if (isAlive(impl->graph))
            return;
        notifyIsAliveChange(false, message.context);
    });
    if (isAlive(impl->graph))
        impl->graph->addListener(&impl->listener);
    else
        connectToGraphAdded();
}

void MDLGraphIsAliveChangeNotifier::connectToGraphAdded()
{
    impl->graphAddedConnection = sGraphAdded.connect(
        [this](const MDLGraph* added, Zelk::Data::ModificationContext* context) {
            if (Zelk::QLMDataControl::PkgUrl::fromObject(added) == impl->url)
                notifyIsAliveChange(true, context);
        });
}

void MDLGraphIsAliveChangeNotifier::notifyIsAliveChange(bool alive, Zelk::Data::ModificationContext* context)
{
    if (alive) {
        impl->updateGraph();
        // A graph announced before the open packages reach it: keep waiting.
        if (!isAlive(impl->graph))
            return;
        impl->graphAddedConnection.disconnect();
        impl->graph->addListener(&impl->listener);
        isAliveChanged(true, context);
        return;
    }
    if (impl->graph)
        impl->graph->removeListener(&impl->listener);
    connectToGraphAdded();
    isAliveChanged(false, context);
    impl->updateGraph();
    if (isAlive(impl->graph))
        notifyIsAliveChange(true, context);
}

} // namespace Dyx::ModuleDataControl
