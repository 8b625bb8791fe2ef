// The layout edits of a node controller: position, depth and docking in the graph view.

#include "control/qlm/controllers/nodes/NodeController.h"

#include "data/modification/ModificationContext.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

QString trLayout(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

const char* const nodeContext = "Zelk::QLMDataControl::NodeController";
const char* const itemContext = "Dyx::Editor::Components::Graph::NodeItem";

} // namespace

void NodeController::setPosition(const QPointF& position)
{
    const Data::DataPointerBox<QLMData::Content::Node> box = node;
    runUndoableEdit(trLayout(nodeContext, "Move Node"), [box, position](Data::ModificationContext& context) {
        Data::Vec<float, 3> gpos = box->layout.gpos.value();
        gpos[0] = static_cast<float>(position.x());
        gpos[1] = static_cast<float>(position.y());
        box->layout.gpos.setValue(context, gpos);
    });
}

void NodeController::setDepth(float depth)
{
    const Data::DataPointerBox<QLMData::Content::Node> box = node;
    runUndoableEdit(trLayout(nodeContext, "Set Depth of Node"), [box, depth](Data::ModificationContext& context) {
        Data::Vec<float, 3> gpos = box->layout.gpos.value();
        gpos[2] = depth;
        box->layout.gpos.setValue(context, gpos);
    });
}

void NodeController::setDockedInfo(bool docked, QPointF dockDistance)
{
    const Data::DataPointerBox<QLMData::Content::Node> box = node;
    runUndoableEdit(trLayout(itemContext, docked ? "Dock Node" : "Undock Node"),
                    [box, docked, dockDistance](Data::ModificationContext& context) {
                        box->layout.docked.setValue(context, docked);
                        if (docked)
                            box->layout.dockDistance.setValue(
                                context, Data::Vec<float, 2>{static_cast<float>(dockDistance.x()),
                                                             static_cast<float>(dockDistance.y())});
                    });
}

QPointF NodeController::getPosition() const
{
    const Data::Vec<float, 3>& gpos = node->layout.gpos.value();
    return {gpos[0], gpos[1]};
}

float NodeController::getDepth() const
{
    return node->layout.gpos.value()[2];
}

bool NodeController::isDocked() const
{
    return node->layout.docked.value();
}

QPointF NodeController::getDockDistance() const
{
    const Data::Vec<float, 2>& distance = node->layout.dockDistance.value();
    return {distance[0], distance[1]};
}

} // namespace Zelk::QLMDataControl
