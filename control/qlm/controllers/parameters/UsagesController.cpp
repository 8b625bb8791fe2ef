/*
 * Mirrors a usage list as a list of controllers, one for each entry and in the same order. The
 * constructor builds the first set; after that the mirror changes only in onDataMessage, from the
 * edits the list reports. For that reason set writes to the usage list alone and leaves the
 * controllers to that message.
 */
#include "control/qlm/controllers/parameters/UsagesController.h"

#include "control/qlm/behaviors/IndexChangeWalk.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QObject>

namespace Zelk::QLMDataControl {

using QLMData::Content::Usage;

UsagesController::UsagesController(UsageList* usages)
    : m_usages(usages)
{
    m_bridge.connect(this, &UsagesController::onDataMessage);
    usages->addListener(&m_bridge);
    // These first controllers are made without usageInserted, so an owner gets them from
    // getUsageControllers.
    for (Data::BaseObject* usage : *usages)
        m_controllers.push_back(std::make_unique<UsageController>(static_cast<Usage*>(usage)));
}

UsagesController::~UsagesController() = default;

void UsagesController::set(const QList<QLMData::UsageRecord>& usages)
{
    if (!m_usages)
        return;
    runUndoableEdit(QObject::tr("Set usages"), [&](Data::ModificationContext& context) {
        QLMData::replaceUsages(context, m_usages, usages);
    });
}

std::vector<UsageController*> UsagesController::getUsageControllers() const
{
    // The pointers stay owned by m_controllers and end with the removal of their usage.
    std::vector<UsageController*> controllers;
    for (const auto& controller : m_controllers)
        controllers.push_back(controller.get());
    return controllers;
}

void UsagesController::onDataMessage(const Data::DataMessage& message)
{
    if (!m_usages)
        return;
    Data::applyIndexChangeList(
        message.edits, *m_usages, m_controllers,
        [](Data::BaseObject* usage, auto) { return std::make_unique<UsageController>(static_cast<Usage*>(usage)); },
        [this](Data::BaseObject*, const std::unique_ptr<UsageController>& controller, auto position) {
            usageInserted(controller.get(), position);
        },
        [this](std::unique_ptr<UsageController>& controller, auto position) {
            // Receivers get a controller that is still alive; resetting it first would hand them
            // null.
            usageRemoved(controller.get(), position);
            controller.reset();
        },
        [this](Data::BaseObject*, const std::unique_ptr<UsageController>& controller, auto from, auto to) {
            usageMoved(controller.get(), from, to);
        });
    changed();
}

} // namespace Zelk::QLMDataControl
