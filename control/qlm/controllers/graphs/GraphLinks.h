#pragma once

// The links and interface entries that node removal and copying deal with: the links that
// run through a selection of nodes, written back around it, and the graph inputs and outputs
// that bridge nodes stand for.

#include <QList>

#include <string>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMData::Content {
struct CompInputBridge;
struct CompNode;
struct CompOutputBridge;
struct Graph;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

class BaseNodeController;
class InputConnectorController;

// One link through a selection: from an output of a node outside it to an input outside it.
struct LinkRecord
{
    BaseNodeController* sourceNode = nullptr;
    std::string sourceOutputIdentifier;
    unsigned int sourceOutputUid = 0;
    BaseNodeController* destinationNode = nullptr;
    std::string destinationInputIdentifier;
    bool flag = false;
};

// The input a link crosses a selected node through: a compositing node's first primary
// input (null without one), any other node's first input.
InputConnectorController* getPassThroughInput(BaseNodeController* node);
// Appends a record for every input outside the selection that the selection feeds, directly
// or through selected nodes, whose walk back through the pass-through inputs reaches an
// output outside the selection. Each input is recorded once; loops among selected nodes end.
void collectLinks(const QList<BaseNodeController*>& selection, QList<LinkRecord>& records);
// Each record as a direct connection (replacing the input's connection); true.
bool writeLinks(Data::ModificationContext& context, const QList<LinkRecord>& records);

// Erases the graph input (input true) or output with the uid: an input with the primary
// input naming it, an output with every root output of that uid.
void removeGraphInputOrOutput(QLMData::Content::Graph& graph, Data::ModificationContext& context, bool input,
                              unsigned int uid);
// Copies the graph input (output) the source bridge stands for into destination under a
// fresh uid and an identifier unique there, and makes newNode (not yet in the data tree) a
// bridge to the copy; nothing when the source graph has no such entry.
void copyGraphInputEntry(QLMData::Content::Graph& destination, const QLMData::Content::CompInputBridge& source,
                         QLMData::Content::CompNode& newNode, Data::ModificationContext& context);
void copyGraphOutputEntry(QLMData::Content::Graph& destination, const QLMData::Content::CompOutputBridge& source,
                          QLMData::Content::CompNode& newNode, Data::ModificationContext& context);

} // namespace Zelk::QLMDataControl
