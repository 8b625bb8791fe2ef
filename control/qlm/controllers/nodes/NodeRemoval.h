#pragma once

// The parts of a "Remove Node" command that function and FX-map graphs share: bridging
// the links that ran through the removed nodes, dropping the links that read a removed
// node, erasing the GUI object tied to it, and deleting a node controller once the data
// messages that removed it have been delivered.

#include "package/content/GuiObject.h"
#include "package/content/graphs/Node.h"

#include <QList>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl {

class BaseNodeController;
class InputConnectorController;
class NodeController;

// Every input outside removed that a removed node feeds, directly or through a chain of
// removed nodes, is linked to the output that feeds the pass-through input of the chain's
// most upstream removed node (collectLinks, then writeLinks); with nothing there the input
// is left for the removal to unlink.
void bridgeLinksAround(Data::ModificationContext& context, const QList<BaseNodeController*>& removed);
// Removes every connection of the nodes of the list that reads the node with uid.
void removeLinksReading(Data::ModificationContext& context, Data::BaseObject& nodes, unsigned int uid);
// Erases the first GUI object whose dependency is "<prefix>?<uid>"; later ones stay.
void eraseGuiObjectOf(Data::ModificationContext& context, QLMData::Content::GUIObjectList& objects, unsigned int uid);
// Deletes the controller after the running dispatch: slots still delivering the removal may
// hold it.
void deleteNodeControllerLater(NodeController* controller);

} // namespace Zelk::QLMDataControl
