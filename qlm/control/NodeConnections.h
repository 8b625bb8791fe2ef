#pragma once

#include "qlm/content/CompNode.h"

#include <vector>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl {

// The node's effective connections: every GUI connection, then every connection whose
// input is not already among them.
std::vector<QLMData::Content::Connection*> getNodeInputInfos(QLMData::Content::CompNode& node);

// Removes the connection from its node, with the GUI connections of the same input, when
// it is still in the data tree.
void removeConnection(Data::ModificationContext& context, QLMData::Content::Connection& connection);

} // namespace Zelk::QLMDataControl
