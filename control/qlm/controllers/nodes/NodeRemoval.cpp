#include "control/qlm/controllers/nodes/NodeRemoval.h"

#include "core/text/NumberText.h"
#include "core/text/StringSplit.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphLinks.h"

#include <QObject>


namespace Zelk::QLMDataControl {

using QLMData::Content::Connection;
using QLMData::Content::GUIObject;
using QLMData::Content::Node;

namespace {

// Holds a removed node controller until the event loop deletes it.
class RemovedNodeHolder : public QObject
{
public:
    explicit RemovedNodeHolder(NodeController* held)
        : held(held)
    {
    }
    ~RemovedNodeHolder() override { delete held; }

private:
    NodeController* held;
};

} // namespace

void bridgeLinksAround(Data::ModificationContext& context, const QList<BaseNodeController*>& removed)
{
    QList<LinkRecord> links;
    collectLinks(removed, links);
    writeLinks(context, links);
}

void removeLinksReading(Data::ModificationContext& context, Data::BaseObject& nodes, unsigned int uid)
{
    std::vector<Node*> all;
    nodes.forEachChild([&all](Data::BaseObject* child) {
        if (auto* node = dynamic_cast<Node*>(child))
            all.push_back(node);
        return false;
    });
    for (Node* node : all)
        for (Connection* connection : getNodeInputInfos(node))
            if (connection->connRef.value() == uid)
                removeConnection(context, connection);
}

void eraseGuiObjectOf(Data::ModificationContext& context, QLMData::Content::GUIObjectList& objects, unsigned int uid)
{
    for (Data::BaseObject* child : objects) {
        auto* object = static_cast<GUIObject*>(child);
        if (object->dependency.value() == object->dependency.defaultValue())
            continue;
        const std::vector<std::string> parts = Core::splitString(object->dependency.value(), '?', false);
        bool ok = false;
        if (parts.size() == 2 && Core::parseUInt(parts[1], &ok) == uid && ok) {
            objects.erase(context, object);
            return;
        }
    }
}

void deleteNodeControllerLater(NodeController* controller)
{
    (new RemovedNodeHolder(controller))->deleteLater();
}

} // namespace Zelk::QLMDataControl
