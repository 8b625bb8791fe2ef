#pragma once
// Reports when the MDL graph behind a package URL enters or leaves the data tree.

#include "package/mdl/MDLGraph.h"

#include <QString>

#include <boost/signals2/signal.hpp>

#include <memory>

namespace Zelk::Data {
class ModificationContext;
}

namespace Dyx::ModuleDataControl {

// Watches the MDL graph behind one package URL. While the graph is in the data tree it
// listens for the graph's deletion; otherwise it waits for a graph of that URL to be
// announced on the process-wide graph-added signal. Every change of state is reported once.
class MDLGraphIsAliveChangeNotifier
{
public:
    using GraphBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLGraph>;
    using GraphAddedSignal =
        boost::signals2::signal<void(const MDLData::Content::MDLGraph*, Zelk::Data::ModificationContext*)>;

    explicit MDLGraphIsAliveChangeNotifier(QString url);
    explicit MDLGraphIsAliveChangeNotifier(GraphBox graph);
    ~MDLGraphIsAliveChangeNotifier();
    MDLGraphIsAliveChangeNotifier(const MDLGraphIsAliveChangeNotifier&) = delete;
    MDLGraphIsAliveChangeNotifier& operator=(const MDLGraphIsAliveChangeNotifier&) = delete;

    // The graph last resolved; may be empty or hold a graph outside the data tree.
    const GraphBox& getGraph() const;
    const QString& getUrl() const;
    // Nothing in this program announces graphs on it; a waiting notifier waits for good.
    static GraphAddedSignal& getGraphAddedSignal();

    // true: the graph became available; false: it went away.
    boost::signals2::signal<void(bool, Zelk::Data::ModificationContext*)> isAliveChanged;

private:
    struct Impl;

    void init();
    void connectToGraphAdded();
    void notifyIsAliveChange(bool alive, Zelk::Data::ModificationContext* context);

    std::unique_ptr<Impl> impl;
};

} // namespace Dyx::ModuleDataControl
