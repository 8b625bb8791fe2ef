#pragma once
// The element parameters of an array constructor instance, cleared and generated as commands.

#include "control/mdl/parameters/MDLParameterController.h"

#include <memory>
#include <vector>

namespace Zelk::IRay {
class Data;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {

// The parameters of an array constructor instance: its elements. Adds two undoable edits
// of the whole list; both refuse anything but an instance of the MDL array constructor.
class MDLDynamicParametersController : public MDLParametersController
{
public:
    using MDLParametersController::MDLParametersController;
    ~MDLDynamicParametersController() override;

    static std::shared_ptr<MDLDynamicParametersController> create(const NodeBox& node);

    // "Clear parameters"; true at once, with no command, for an empty list.
    bool clear();
    // "Generate array constructor parameters": one element per value, each under a unique
    // name and not accepting connections. Refused (false, nothing changed) for an array-typed
    // first value and for values whose type names differ (modifiers are not compared).
    bool setParametersValue(const std::vector<std::shared_ptr<Zelk::IRay::Data>>& values);

private:
    bool ownerIsArrayConstructor() const;
};

} // namespace Dyx::MDLDataControl
