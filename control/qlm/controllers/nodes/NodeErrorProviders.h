#pragma once
// The checks node controllers ask of a registered error manager, known through this interface only.

#include <QObject>

#include <memory>

namespace Zelk::QLMDataControl {

class FuncNodeController;

namespace Errors {

// What node controllers ask of a registered error manager: the checks they own. The error
// manager implements it and is found in the component registry through it, so that the
// controllers know no more of the error library than this.
class NodeErrorProviders
{
public:
    // The output-node type check of one function node; the controller owns it.
    virtual std::unique_ptr<QObject> createOutputNodeTypeProvider(FuncNodeController& controller) = 0;

protected:
    ~NodeErrorProviders() = default;
};

// The registered manager's check for the controller; null while no manager is registered.
std::unique_ptr<QObject> createOutputNodeTypeProvider(FuncNodeController& controller);

} // namespace Errors
} // namespace Zelk::QLMDataControl
