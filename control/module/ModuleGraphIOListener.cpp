/*
 * Keeps a list of records in step with a graph's input or output list and turns data messages into
 * Qt signals. listenToInputs and listenToOutputs fill the records before attaching the listener,
 * so entries already present raise no added signal. From then on onIOListMessage edits the
 * records, while moveGraphIO changes the data alone and leaves the reordering to the message that
 * follows. The lookups walk the records in list order and skip expired ones.
 */
#include "control/module/ModuleGraphIOListener.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationItem.h"
#include "control/module/ModuleAnnotationListController.h"
#include "control/module/ModuleGraphController.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"

#include <iterator>

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;

std::string ModuleGraphIOListener::GraphIO::getIdentifier() const
{
    return io ? io->identifier.value() : std::string();
}

bool ModuleGraphIOListener::GraphIO::isExpired() const
{
    return !io || !io->isInDataTree();
}

// nodeController stays null when the node has no controller or one of another type. Such a record
// is not found by node uid, so changes inside its entry raise no signal. name is a copy, which
// lets a later rename still report the old identifier.
ModuleGraphIOListener::GraphIO makeGraphIO(ModuleGraphController* controller, MDLIO& io)
{
    ModuleGraphIOListener::GraphIO record;
    record.nodeController =
        dynamic_cast<Zelk::QLMDataControl::BaseNodeController*>(controller->getNodeController(io.nodeUid.value()));
    record.annotations = ModuleAnnotationListController::create(ModuleAnnotationListController::ListBox(&io.annotations));
    record.io = &io;
    record.name = io.identifier.value();
    return record;
}

ModuleGraphIOListener::ModuleGraphIOListener() = default;

ModuleGraphIOListener::~ModuleGraphIOListener() = default;

void ModuleGraphIOListener::listenToInputs(ModuleGraphController* controller)
{
    MDLGraph* graph = controller->getGraph().get();
    for (Zelk::Data::BaseObject* entry : graph->inputs)
        graphIOs.push_back(makeGraphIO(controller, *static_cast<MDLIO*>(entry)));
    init(controller, graph->inputs);
}

void ModuleGraphIOListener::listenToOutputs(ModuleGraphController* controller)
{
    MDLGraph* graph = controller->getGraph().get();
    for (Zelk::Data::BaseObject* entry : graph->outputs)
        graphIOs.push_back(makeGraphIO(controller, *static_cast<MDLIO*>(entry)));
    init(controller, graph->outputs);
}

void ModuleGraphIOListener::init(ModuleGraphController* controller, Zelk::Data::ContainerListBase& list)
{
    graphController = controller;
    ioList = &list;
    list.addListener(&ioListListener);
    ioListListener.connect(this, &ModuleGraphIOListener::onIOListMessage);
}

void ModuleGraphIOListener::moveGraphIO(std::uint64_t from, std::uint64_t to)
{
    auto* list = dynamic_cast<Zelk::Data::ContainerListBase*>(ioList.get());
    if (!list)
        return;
    // The list takes a signed offset, not a target index: moving from 3 to 1 passes -2, from 1 to
    // 3 passes 2.
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [list, from, to](Zelk::Data::ModificationContext& context) {
            list->move(context, std::size_t(from), int(to) - int(from));
            return true;
        },
        QString(), QString());
}

// Compares the entry's current identifier, not the cached name, so a renamed entry is found under
// its new identifier even while graphIORenamed is being delivered. The result points into the list
// and holds until that record is erased.
const ModuleGraphIOListener::GraphIO* ModuleGraphIOListener::findGraphIO(const std::string& identifier) const
{
    for (const GraphIO& record : graphIOs)
        if (!record.isExpired() && record.io->identifier.value() == identifier)
            return &record;
    return nullptr;
}

// The uid comes from the record's controller, which must still have its data; getData is tested
// before getUid for that reason.
const ModuleGraphIOListener::GraphIO* ModuleGraphIOListener::findGraphIOByNodeUid(unsigned int nodeUid) const
{
    for (const GraphIO& record : graphIOs)
        if (!record.isExpired() && record.nodeController && record.nodeController->getData() &&
            record.nodeController->getUid() == nodeUid)
            return &record;
    return nullptr;
}

ModuleGraphIOListener::GraphIO* ModuleGraphIOListener::findLiveByNodeUid(unsigned int nodeUid)
{
    return const_cast<GraphIO*>(findGraphIOByNodeUid(nodeUid));
}

void ModuleGraphIOListener::onIOListMessage(const Zelk::Data::DataMessage& message)
{
    using Zelk::Data::ModificationItem;
    // Positions past the end are clamped to the end, so an insert there appends instead of
    // stepping outside the list.
    const auto at = [this](std::uint64_t position) {
        return std::next(graphIOs.begin(), std::ptrdiff_t(std::min<std::uint64_t>(position, graphIOs.size())));
    };
    for (const ModificationItem* item : message.items) {
        if (item->object == ioList.get()) {
            if (item->kind == ModificationItem::ChildInserted) {
                auto* io = dynamic_cast<MDLIO*>(item->child);
                if (!io)
                    continue;
                const auto inserted = graphIOs.insert(at(item->newIndex), makeGraphIO(graphController, *io));
                emit graphIOAddedTopPriority(*inserted, std::size_t(item->newIndex));
                emit graphIOAdded(*inserted, std::size_t(item->newIndex));
            } else if (item->kind == ModificationItem::ChildRemoved) {
                if (item->oldIndex >= graphIOs.size())
                    continue;
                const auto removed = at(item->oldIndex);
                // With the controller cleared, lookups by node uid pass over this record while the
                // slots run. It is erased only after the signal because the slots receive a
                // reference to it.
                removed->nodeController = nullptr;
                emit graphIORemoved(*removed, std::size_t(item->oldIndex));
                graphIOs.erase(removed);
            } else if (item->oldIndex < graphIOs.size()) {
                const auto moved = at(item->oldIndex);
                // splice puts the record in front of target, so a forward move has to step one
                // further. In A B C D, moving 1 to 3 finds D, steps to the end and gives A C D B;
                // moving 3 to 1 stops at B and gives A D B C.
                auto target = at(item->newIndex);
                if (item->newIndex > item->oldIndex && target != graphIOs.end())
                    ++target;
                if (target != moved && target != std::next(moved))
                    graphIOs.splice(target, graphIOs, moved);
                emit graphIOMoved(*moved, std::size_t(item->oldIndex), std::size_t(item->newIndex));
            }
            continue;
        }
        // A change inside one entry.
        const MDLIO* io = Zelk::Data::findAncestor<MDLIO>(item->object);
        GraphIO* record = io ? findLiveByNodeUid(io->nodeUid.value()) : nullptr;
        if (!record)
            continue;
        if (item->object == &io->identifier) {
            // The old name is sent before the cache is refreshed, so slots can compare record.name
            // with getIdentifier(). A rename is then followed by graphIOChanged as well.
            emit graphIORenamed(*record, record->name);
            record->name = io->identifier.value();
        }
        emit graphIOChanged(*record);
    }
    // Sent once per message, after all its items have been applied to the records.
    emit graphIOListChanged();
}

} // namespace Dyx::ModuleDataControl
