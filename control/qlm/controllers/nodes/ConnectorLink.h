#pragma once
// The live form of one stored connection, joining the output and input connectors it links.

#include <boost/signals2/connection.hpp>
#include <boost/signals2/trackable.hpp>

#include <string>

namespace Zelk::QLMDataControl {

class GraphController;
class InputConnectorController;
class NodeController;
class OutputConnectorController;
struct ConnectionDataInfo;

// The live form of one stored connection: joins the source node's output connector to the
// receiving node's input connector while both are known, and completes or releases its
// ends as node controllers and connectors come and go.
class ConnectorLink : public boost::signals2::trackable
{
public:
    ConnectorLink(GraphController* owner, const ConnectionDataInfo& info);
    ConnectorLink(const ConnectorLink&) = delete;
    ConnectorLink& operator=(const ConnectorLink&) = delete;
    ~ConnectorLink();

    NodeController* getOutputNodeController() const { return outputNode; }
    NodeController* getInputNodeController() const { return inputNode; }
    OutputConnectorController* getOutputConnector() const { return outputConnector; }
    InputConnectorController* getInputConnector() const { return inputConnector; }
    const std::string& getIdentifier() const { return identifier; }
    // Follows a renamed input; the ends stay as they are.
    void setIdentifier(const std::string& value) { identifier = value; }
    // Told by the owner of each node controller entering or leaving its list: a graph's
    // links are thousands, and a slot each on the owner's signals made and tore down as many
    // connections.
    void nodeAdded(NodeController* added);
    void nodeRemoved(const NodeController* removed);

private:
    void rebind();
    void onOutputConnectorAdded(unsigned long long index);
    void onOutputConnectorRemoved(unsigned long long index);
    void onInputConnectorAdded(unsigned long long index);
    void onInputConnectorRemoved(unsigned long long index);

    unsigned int nodeUid;
    std::string identifier;
    unsigned int connRef;
    unsigned int connRefOutput;
    NodeController* outputNode = nullptr;
    NodeController* inputNode = nullptr;
    OutputConnectorController* outputConnector = nullptr;
    InputConnectorController* inputConnector = nullptr;
    boost::signals2::scoped_connection inputAddedWatch;
    boost::signals2::scoped_connection inputRemovedWatch;
    boost::signals2::scoped_connection outputAddedWatch;
    boost::signals2::scoped_connection outputRemovedWatch;
};

} // namespace Zelk::QLMDataControl
