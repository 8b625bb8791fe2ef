#pragma once
// One parameter controller per operand of a node's implementation, kept in operand order.

#include "data/listener/Listener.h"
#include "package/mdl/MDLGraph.h"
#include "control/module/ModuleParameterController.h"

#include <QObject>

#include <list>
#include <memory>
#include <string>

namespace Dyx::ModuleDataControl {

// One parameter controller per operand of a node's implementation, in operand order,
// kept in step with insertions, removals and moves. Constants, definition instances and
// graph instances have operands; the other node kinds have none.
class ModuleParametersController : public QObject
{
    Q_OBJECT

public:
    using NodeBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNode>;
    using ParameterPtr = std::shared_ptr<ModuleParameterController>;

    explicit ModuleParametersController(const NodeBox& node);
    ~ModuleParametersController() override;

    static std::shared_ptr<ModuleParametersController> create(const NodeBox& node);
    // The operand list of the node's implementation; null for the kinds without one.
    static MDLData::Content::MDLOperandList* findOperandList(const MDLData::Content::MDLGraphNode& node);

    ParameterPtr getParameterController(int position) const;
    ParameterPtr getParameterController(const std::string& name) const;
    std::size_t getParameterCount() const { return parameterControllers.size(); }

signals:
    void signalItemListChanged();

private:
    void onOperandListMessage(const Zelk::Data::DataMessage& message);

    std::list<ParameterPtr> parameterControllers;
    Zelk::Data::DataPointerBox<MDLData::Content::MDLOperandList> operandList;
    Zelk::Data::ListenerBridge<7, 152> operandListListener;
};

} // namespace Dyx::ModuleDataControl
