#pragma once
// The type a connector carries: type flags, a type name, or decided by its node.

#include <QString>

#include <string>

namespace Zelk::QLMDataControl {

// The type a connector carries. kind 0: typeFlags fixes it; 1: name fixes it (module and
// MDL nodes); 2: the connector's node decides.
struct ConnectorType
{
    int kind = 2;
    int typeFlags = 0;
    std::string name;

    // Kind 0: the names of the type flags ("Float3 or Float4"); otherwise the name.
    QString getLabel() const;

    bool operator==(const ConnectorType&) const = default;
};

} // namespace Zelk::QLMDataControl
