#pragma once
// Mirrors a module graph's inputs or outputs, one record per entry, and signals their changes.

#include "data/listener/Listener.h"
#include "package/mdl/MDLGraph.h"

#include <QObject>

#include <cstddef>
#include <list>
#include <memory>
#include <string>

namespace Zelk::QLMDataControl {
class BaseNodeController;
}

namespace Dyx::ModuleDataControl {

class ModuleAnnotationListController;
class ModuleGraphController;

// Mirrors the inputs or the outputs of a module graph, one record per entry in list order,
// and reports every change of the list and of its entries as Qt signals.
class ModuleGraphIOListener : public QObject
{
    Q_OBJECT

public:
    // One graph input or output as the controllers see it.
    struct GraphIO
    {
        // Controller of the node whose uid the entry names, taken when the record was made;
        // cleared just before the record is reported removed.
        Zelk::QLMDataControl::BaseNodeController* nodeController = nullptr;
        std::shared_ptr<ModuleAnnotationListController> annotations;
        Zelk::Data::DataPointerBox<MDLData::Content::MDLIO> io;
        // The identifier when the record was made or last renamed.
        std::string name;

        std::string getIdentifier() const;
        bool isExpired() const;
    };

    ModuleGraphIOListener();
    ~ModuleGraphIOListener() override;

    void listenToInputs(ModuleGraphController* controller);
    void listenToOutputs(ModuleGraphController* controller);

    // One undoable modification without command text; the move comes back as graphIOMoved.
    void moveGraphIO(std::uint64_t from, std::uint64_t to);
    const GraphIO* findGraphIO(const std::string& identifier) const;
    const GraphIO* findGraphIOByNodeUid(unsigned int nodeUid) const;
    const std::list<GraphIO>& getGraphIOs() const { return graphIOs; }

signals:
    void graphIOAddedTopPriority(const Dyx::ModuleDataControl::ModuleGraphIOListener::GraphIO& graphIO, std::size_t pos);
    void graphIOAdded(const Dyx::ModuleDataControl::ModuleGraphIOListener::GraphIO& graphIO, std::size_t pos);
    void graphIOMoved(const Dyx::ModuleDataControl::ModuleGraphIOListener::GraphIO& graphIO, std::size_t oldpos,
                      std::size_t newPos);
    void graphIORemoved(const Dyx::ModuleDataControl::ModuleGraphIOListener::GraphIO& graphIO, std::size_t pos);
    void graphIORenamed(const Dyx::ModuleDataControl::ModuleGraphIOListener::GraphIO& graphIO, std::string oldName);
    void graphIOChanged(const Dyx::ModuleDataControl::ModuleGraphIOListener::GraphIO& graphIO);
    void graphIOListChanged();

private:
    void init(ModuleGraphController* controller, Zelk::Data::ContainerListBase& list);
    void onIOListMessage(const Zelk::Data::DataMessage& message);
    GraphIO* findLiveByNodeUid(unsigned int nodeUid);

    Zelk::Data::ListenerBridge<7, 153> ioListListener;
    ModuleGraphController* graphController = nullptr;
    Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> ioList;
    std::list<GraphIO> graphIOs;
};

ModuleGraphIOListener::GraphIO makeGraphIO(ModuleGraphController* controller, MDLData::Content::MDLIO& io);

} // namespace Dyx::ModuleDataControl

Q_DECLARE_METATYPE(Dyx::ModuleDataControl::ModuleGraphIOListener::GraphIO)
