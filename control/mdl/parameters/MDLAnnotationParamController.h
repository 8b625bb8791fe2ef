#pragma once
// The controller of one argument of an MDL annotation, with navigation to the operands around it.

#include "control/mdl/parameters/MDLOperandController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Dyx::MDLDataControl {

// One argument of an MDL annotation (or a member or item inside one): an operand controller
// with navigation to the operands around it and the annotation it belongs to. Every
// navigation call makes new controllers.
class MDLAnnotationParamController : public MDLOperandController
{
public:
    using MDLOperandController::MDLOperandController;
    ~MDLAnnotationParamController() override;

    // Empty for an operand that is gone.
    static std::shared_ptr<MDLAnnotationParamController> create(const OperandBox& operand);

    // Negative positions count from the end; empty when there is no such child.
    std::shared_ptr<MDLAnnotationParamController> getChildController(std::int64_t position) const;
    // Members of a struct argument or items of an array argument; none for a plain value.
    std::vector<std::shared_ptr<MDLAnnotationParamController>> getChildControllers() const;
    // Empty for an argument of the annotation itself.
    std::shared_ptr<MDLAnnotationParamController> getParentController() const;
    // The database form of the enclosing annotation's path; empty when the operand is gone
    // or no annotation encloses it.
    std::string getAnnotationDBName() const;
};

} // namespace Dyx::MDLDataControl
