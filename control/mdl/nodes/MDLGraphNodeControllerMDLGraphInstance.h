#pragma once
// The controller of a node instancing another MDL graph of the open packages.

#include "data/listener/Listener.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"

#include <list>
#include <memory>
#include <string>

namespace Dyx::MDLDataControl {

class MDLAnnotationListController;
class MDLGraphNodeControllerConstant;

// An instance of another MDL graph of the open packages, named by its package URL ("path").
// Its operands stand for the referenced graph's exposed constants; everything else
// (identifier, texts, input types, definition parameters) is read from that graph at each
// call, so a renamed, replaced or removed graph changes the answers at once. Without the
// graph it reads "MDL Graph instance" and knows no types.
class MDLGraphNodeControllerMDLGraphInstance : public MDLGraphNodeController
{
    Q_OBJECT

public:
    MDLGraphNodeControllerMDLGraphInstance(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);
    ~MDLGraphNodeControllerMDLGraphInstance() override;

    // Null unless the node instances an MDL graph.
    static MDLGraphNodeController* sCreate(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);

    // The referenced graph's controller, made on first request; null when the path names
    // no MDL graph of the open packages (or while that graph's controller is being built).
    MDLGraphController* getReferencedMDLGraphController() const;
    // The first constant of the referenced graph named so; null without one.
    MDLGraphNodeControllerConstant* getReferencedInputNodeController(const std::string& identifier) const;
    // The referenced graph's annotations as taken at construction; empty without graph.
    const std::shared_ptr<MDLAnnotationListController>& getAnnotationListController() const { return annotationList; }

    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;
    Zelk::QLMDataControl::GraphController* getReferencedGraphController() const override;
    void getInputGuiInfos(const std::string& name, QString& label, QString& description) const override;
    // "Reset MDL parameter value": the referenced input's current value, marked default.
    [[nodiscard]] bool resetParameterToDefault(const std::string& name) override;
    OutputType getOutputType(int outputIndex) const override;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getInputType(const std::string& identifier) const override;
    std::shared_ptr<Zelk::IRay::ElementParameter> getDefinitionParameter(const std::string& identifier) const override;

private:
    MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance* implementation() const;
    void synchronizeDefaultValues();
    void onOperandsChanged(const Zelk::Data::DataMessage& message);
    // The connector of a new operand, appended; null when the referenced graph has no constants.
    Zelk::QLMDataControl::InputConnectorController* makeConnector(const std::string& name);

    // Set while a definition parameter is asked for: a graph instancing itself would ask again.
    mutable bool askingDefinitionParameter = false;

    std::shared_ptr<MDLAnnotationListController> annotationList;
    // One entry per operand, in operand order: the connector made for it, or null.
    std::list<Zelk::QLMDataControl::InputConnectorController*> connectorMirror;
    OutputType outputType;
    Zelk::Data::ListenerBridge<8, 152> operandsListener;
};

} // namespace Dyx::MDLDataControl
