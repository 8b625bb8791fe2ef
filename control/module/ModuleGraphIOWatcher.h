#pragma once
// Re-publishes each change of a module graph's inputs and outputs with a fresh property description.

#include "module/IOType.h"
#include "module/PropertyDesc.h"
#include "control/module/ModuleGraphIOListener.h"

#include <QObject>

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Dyx::ModuleDataControl {

class ModuleGraphController;

// Follows the inputs and outputs of one module graph through its controller's two IO
// listeners and re-publishes each change with the side and a fresh property description
// (the removed one by name). A graph without controller at construction is never watched.
class ModuleGraphIOWatcher : public QObject, public boost::signals2::trackable
{
public:
    using PropertyPtr = std::shared_ptr<Zelk::Module::PropertyDesc>;
    using AddedSignal = boost::signals2::signal<void(Zelk::Module::IOType, const PropertyPtr&, std::optional<std::size_t>)>;

    explicit ModuleGraphIOWatcher(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> graph);
    ~ModuleGraphIOWatcher() override;

    // Null when the graph is gone, out of the tree or without controller.
    ModuleGraphController* getGraphController() const;

    AddedSignal graphIOAddedTopPrioritySignal;
    AddedSignal graphIOAddedSignal;
    boost::signals2::signal<void(Zelk::Module::IOType, const std::string&)> graphIORemovedSignal;
    AddedSignal graphIOMovedSignal;
    boost::signals2::signal<void(Zelk::Module::IOType, const PropertyPtr&, const std::string&)> graphIORenamedSignal;
    boost::signals2::signal<void(Zelk::Module::IOType, const PropertyPtr&)> graphIOChangedSignal;

private:
    using GraphIO = ModuleGraphIOListener::GraphIO;

    void connectListener(const ModuleGraphIOListener& listener, Zelk::Module::IOType ioType);
    bool isLive() const { return getGraphController() != nullptr; }
    void onGraphIOAddedTopPriority(Zelk::Module::IOType ioType, const GraphIO& io, std::size_t pos);
    void onGraphIOAdded(Zelk::Module::IOType ioType, const GraphIO& io, std::size_t pos);
    void onGraphIOMoved(Zelk::Module::IOType ioType, const GraphIO& io, std::size_t newPos);
    void onGraphIORemoved(Zelk::Module::IOType ioType, const GraphIO& io);
    void onGraphIORenamed(Zelk::Module::IOType ioType, const GraphIO& io, const std::string& oldName);
    void onGraphIOChanged(Zelk::Module::IOType ioType, const GraphIO& io);

    Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> graph;
};

} // namespace Dyx::ModuleDataControl
