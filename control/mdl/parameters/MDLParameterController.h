#pragma once
// The controllers of MDL node parameters, array parameters and parameter lists.

#include "data/listener/Listener.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/parameters/MDLOperandController.h"

#include <QObject>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Dyx::MDLDataControl {

// One parameter of an MDL graph node, or a member or element inside one: the operand
// controller with a type check against the owning node and navigation through the tree.
// Controllers are not cached: every navigation call makes new ones.
class MDLParameterController : public MDLOperandController
{
public:
    using MDLOperandController::MDLOperandController;
    ~MDLParameterController() override;

    // An array controller for an array operand.
    static std::shared_ptr<MDLParameterController> sCreateParameterController(const OperandBox& operand);

    // Writes only a value that the node accepts at this input (a call by its return type).
    bool setValue(const std::shared_ptr<Zelk::IRay::Data>& value, bool isDefault,
                  MDLGraphNodeController* nodeController = nullptr) override;
    // The first child of that name, looking into struct and array children of known type.
    virtual std::shared_ptr<MDLParameterController> getMemberController(const std::string& name) const;
    // The same, depth first through every child.
    virtual std::shared_ptr<MDLParameterController> findController(const std::string& name) const;

    std::vector<std::shared_ptr<MDLParameterController>> getChildControllers() const;
    // Negative positions count from the end.
    std::shared_ptr<MDLParameterController> getChildController(std::int64_t position) const;
    std::shared_ptr<MDLParameterController> getParentController() const;
    // The controller of the nearest node above the operand; null when there is none.
    MDLGraphNodeController* getOwningNodeController() const;
    // Fills a node made from this parameter (ConstantFromParameter.cpp): a constant takes the
    // value, the name and the parameter's annotations, an array constructor one constant node
    // per element, a struct constructor the member values. False when the node does not fit.
    bool initializeNodeFromParameter(MDLGraphNodeController* node);
    // The value the node's evaluator (default evaluation) holds for this parameter; for an
    // input of a graph instance without one, the value of what feeds the referenced graph's
    // constant of that name. Empty when there is none.
    std::shared_ptr<Zelk::IRay::Data> getEvaluatedValue() const;
    // The element type of an array operand's type; empty otherwise.
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getElementType() const;
};

// An array parameter whose elements are edited as undoable commands.
class MDLArrayParameterController : public MDLParameterController
{
    Q_OBJECT

public:
    explicit MDLArrayParameterController(const OperandBox& operand);
    ~MDLArrayParameterController() override;

    // "Add new MDL parameter in array": a default element; empty, with no command, past the
    // element count.
    std::shared_ptr<MDLParameterController> insertItem(std::size_t position);
    // "Move MDL parameter in array"; nothing when a position is out of range.
    void moveItem(std::size_t from, std::size_t to);
    // "Remove MDL parameter in array"; nothing when out of range.
    void removeItem(std::size_t position);

signals:
    void signalItemListChanged();

private:
    MDLData::Content::MDLOperandArray* array() const;

    Zelk::Data::ListenerBridge<7, 152> itemsListener;
};

// One parameter controller per operand of a node's implementation, in operand order,
// following insertions, removals and moves of the operands item by item (a moved operand
// keeps its controller). Dot, selector and QLM-instance nodes have none.
class MDLParametersController : public QObject
{
    Q_OBJECT

public:
    using NodeBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNode>;
    using ParameterPtr = std::shared_ptr<MDLParameterController>;

    explicit MDLParametersController(const NodeBox& node);
    ~MDLParametersController() override;

    static std::shared_ptr<MDLParametersController> create(const NodeBox& node);

    ParameterPtr getParameterController(int position) const;
    // The first of exactly that operand name.
    ParameterPtr getParameterController(const std::string& name) const;
    std::size_t getParameterCount() const { return parameters.size(); }
    const std::vector<ParameterPtr>& getParameterControllers() const { return parameters; }

signals:
    // After every list message, also those of operands nested in the list.
    void signalItemListChanged();

protected:
    const Zelk::Data::DataPointerBox<MDLData::Content::MDLOperandList>& getOperandList() const { return operandList; }

private:
    void onParametersListChanged(const Zelk::Data::DataMessage& message);

    std::vector<ParameterPtr> parameters;
    Zelk::Data::DataPointerBox<MDLData::Content::MDLOperandList> operandList;
    // Declared last so that it detaches first.
    Zelk::Data::ListenerBridge<7, 152> operandListListener;
};

} // namespace Dyx::MDLDataControl
