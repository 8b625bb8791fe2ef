#pragma once
// The output that delivers one output's data, following the routing while its node is disabled.

#include "data/listener/Listener.h"
#include "package/content/graphs/Node.h"

#include <QObject>

#include <memory>

namespace Zelk::QLMDataControl::DisableNodeHelper {

// The output that delivers one output's data: the output itself while its node is enabled;
// while the node is disabled, the output linked to the input its routing names (the node's
// own output when there is no such routing, link or source node). Whoever shows the output
// reads it again on forwardedOutputChanged.
class OutputForwarder : public QObject
{
    Q_OBJECT

public:
    using NodeBox = Data::DataPointerBox<QLMData::Content::Node>;
    struct ForwardedOutput
    {
        NodeBox node;
        unsigned int outputUid = 0;
    };

    OutputForwarder(const NodeBox& node, unsigned int outputUid);
    ~OutputForwarder() override;

    ForwardedOutput getForwardedOutput() const;
    // Recomputes; true when the forwarded node or output changed.
    bool update();
    // Back to the watched output; false when it was already that one.
    bool resetToOwnOutput();

Q_SIGNALS:
    void forwardedOutputChanged();

private:
    NodeBox node;
    NodeBox forwardedNode;
    unsigned int outputUid = 0;
    unsigned int forwardedOutputUid = 0;
    Data::ListenerBridge<8, 26> listener;
};

} // namespace Zelk::QLMDataControl::DisableNodeHelper
