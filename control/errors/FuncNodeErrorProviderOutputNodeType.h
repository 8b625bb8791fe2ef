#pragma once
// The finding on a function graph's output node whose type the graph does not accept.

#include "core/messages/Msg.h"
#include "package/content/graphs/FuncGraph.h"

#include <QObject>
#include <QSharedPointer>

#include <boost/signals2/connection.hpp>

namespace Zelk::QLMDataControl {
class FuncNodeController;
}

namespace Zelk::QLMDataControl::Errors {

// "The current output node returns a value of type %1." on a function graph's output node
// whose type the graph does not accept. Owned by the node's controller; checks on the next
// pass of the event loop after it is made, after the graph's output node changed, after
// the node's type changed and after the node's connectors were rebuilt.
class FuncNodeErrorProviderOutputNodeType : public QObject
{
public:
    explicit FuncNodeErrorProviderOutputNodeType(FuncNodeController* controller);
    ~FuncNodeErrorProviderOutputNodeType() override;

    // One check on the next pass of the event loop; calls are not merged.
    void scheduleCheck();
    void check();
    QSharedPointer<Core::Msg> getErrorMessage() const;

private:
    FuncNodeController* nodeController;
    boost::signals2::scoped_connection outputNodeConnection;
    boost::signals2::scoped_connection nodeTypeConnection;
    boost::signals2::scoped_connection connectorsConnection;
};

// Whether the node is the output node of its function graph.
bool isFuncGraphOutputNode(const Data::DataPointerBox<QLMData::Content::FuncNode>& node);
bool isFuncGraphOutputNode(const FuncNodeController& controller);

} // namespace Zelk::QLMDataControl::Errors
