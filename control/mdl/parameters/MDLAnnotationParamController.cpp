/*
 * Steps from one annotation argument to the operands around it and to the annotation that encloses
 * it. The child and parent methods fetch an operand box from the base class and pass it through
 * create, which turns an empty box into an empty pointer, so callers have a single thing to test.
 */
#include "control/mdl/parameters/MDLAnnotationParamController.h"

#include "mdl/wrapper/QualifiedNames.h"

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

MDLAnnotationParamController::~MDLAnnotationParamController() = default;

std::shared_ptr<MDLAnnotationParamController> MDLAnnotationParamController::create(const OperandBox& operand)
{
    return operand ? std::make_shared<MDLAnnotationParamController>(operand) : nullptr;
}

std::shared_ptr<MDLAnnotationParamController> MDLAnnotationParamController::getChildController(std::int64_t position) const
{
    const std::int64_t count = getChildOperandCount();
    // With three children, -1 becomes index 2, while -4 becomes -1 and is refused just as 3 is.
    const std::int64_t index = position < 0 ? count + position : position;
    return index < 0 || index >= count ? nullptr : create(getChildOperand(index));
}

std::vector<std::shared_ptr<MDLAnnotationParamController>> MDLAnnotationParamController::getChildControllers() const
{
    std::vector<std::shared_ptr<MDLAnnotationParamController>> children;
    for (const OperandBox& child : getChildOperands())
        if (auto controller = create(child))
            children.push_back(std::move(controller));
    return children;
}

std::shared_ptr<MDLAnnotationParamController> MDLAnnotationParamController::getParentController() const
{
    return create(getParentOperand());
}

std::string MDLAnnotationParamController::getAnnotationDBName() const
{
    // The climb starts at the operand itself, so an item nested at any depth finds its nearest
    // enclosing annotation.
    for (Zelk::Data::BaseObject* object = getOperand().get(); object; object = object->parent())
        if (auto* annotation = dynamic_cast<MDLAnnotation*>(object))
            return Zelk::IRay::toDBName(annotation->mdlPath.value());
    return std::string();
}

} // namespace Dyx::MDLDataControl
