#pragma once
// Base of the compositing node controllers: invalidation, input value connectors and type rules.

#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"

#include <boost/signals2/signal.hpp>

#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <list>
#include <memory>
#include <string>

namespace Zelk::QLMDataControl {

class CompGraphController;
class IGlobalInheritedParamsCache;
class InputValueListController;
class OptionsController;
class ParameterController;
class ParametersController;
class OutputConnectorController;
class ResourceListener;

// Whether the parameter holds a function value whose graph reads the variable.
bool functionReadsVariable(const ParameterController& parameter, const std::string& variable);

// Type flags the compositing rules test.
namespace CompTypes {
inline constexpr int Images = 3;        // colour or greyscale
inline constexpr int Values = 4084;     // every single-value type
inline constexpr int ImageOrValue = 2307; // colour, greyscale, float or float4
inline constexpr int GreyOrFloat = 258;
inline constexpr int ColourOrFloat4 = 2049;
} // namespace CompTypes

// The identifier of the one output of a node whose description names none.
const std::string& uniqueFilterOutput();

// Base of the controllers of compositing-graph nodes: invalidation when the node's uid,
// outputs, links or options change, one input connector per input value ("#..."), kept
// after the node's own inputs and in step with the node's "inputValues" list, and the
// compositing type rules (connector types, link compatibility, type offers, pass-throughs).
// Every query answers empty once the node has left the data tree.
class CompNodeController : public BaseNodeController
{
public:
    using NodeBox = Data::DataPointerBox<QLMData::Content::CompNode>;

    ~CompNodeController() override = 0;

    // The controller of the node; null for an empty box or a node outside the data tree.
    static CompNodeController* sGetController(const NodeBox& node);

    NodeBox getNode() const;
    CompGraphController* getCompGraphController() const;
    // The node's implementation (filter, instance, input or output bridge), or null.
    Data::BaseObject* getImplementation() const;
    bool isAlive() const;

    // Type rules.
    ConnectorType getInputTypeDescriptor(const std::string& identifier) const override;
    bool isPassThrough() const override;
    bool isInputTypeDynamic(const std::string& identifier) const override;
    bool canLinkTo(NodeController* target, const std::string& inputIdentifier, unsigned int outputUid) const override;
    // The direct rules, else (for a link not made yet) whether a conversion node is offered.
    bool areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                            NodeController* target) const override;
    bool areTypesDirectlyCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                                    NodeController* target) const;
    std::optional<std::vector<PassThrough>> getPassThroughs() const override;
    void updateInputType(const ConnectorType& linkedOutputType, InputConnectorController* input,
                         Data::ModificationContext* context) override;
    void onInvalidated(const InvalidationContext& context) override;
    // Keeps the node's own inputs before its input-value connectors.
    void onInputConnectorAdded(unsigned long long position) override;

    // The flags a linked dynamic primary input imposes on the inputs that follow the node; 0
    // when none.
    int getPrimaryInputTypeFor(const std::string& identifier) const;
    static bool isLinked(const std::string& outputIdentifier, const std::string& inputIdentifier, NodeController* target,
                         NodeController* source);

    // One of the node's parameters has a function value that reads the variable.
    virtual bool isVariableUsed(const std::string& variable) const;
    virtual bool isPrimaryInput(const std::string& identifier) const;
    virtual bool acceptsImageOrValue(const std::string& identifier) const;
    virtual std::shared_ptr<const QLMData::Desc::Filter> getFilterDesc() const;
    virtual const QLMData::Desc::DescParameter* getParameterDesc(const std::string& identifier) const;
    virtual bool acceptsLinkFrom(NodeController* source, OutputConnectorController* output,
                                 const std::string& inputIdentifier) const;

    // The controllers of the node's parameters (none for an output node); null only while
    // a derived constructor has not set it.
    ParametersController* getParametersController() const { return parametersController.get(); }
    // Built on first use: the node's own invalidation on an option change does not wait for
    // it, and what the options controller tells goes to its optionChanged signal.
    OptionsController* getOptionsController() const;
    InputValueListController* getInputValueListController() const { return inputValueListController.get(); }
    QVariant getOption(const QString& name, const QVariant& defaultValue = QVariant()) const;
    void setOption(const QString& name, const QVariant& value);

    // The resource the node reads (bitmap, vector, font) by its resource-path parameter;
    // empty for a node out of the tree or a path that names none.
    Data::DataPointerBox<QLMData::Content::Resource> getResource() const;
    ResourceListener* getResourceListener() const;
    // Follows the resource the node reads now. True when it changed, or, for the same
    // resource, when that resource is UDIM (its content depends on the UV tile).
    bool updateResource();
    // Whether the resource the node follows is UDIM ("$(" in its file path).
    bool readsUdimResource() const;

    // The description's short label ("Bld" for "Blend"), translated; empty without one.
    QString getShortLabel() const;
    // 0 own value, 1 from the parent graph, 2 from the primary input (else the parent).
    unsigned int getRelativeTo(const QLMData::Desc::DescParameter& description, bool hasLinkedSets) const;
    // Whether a base parameter of the node takes its value from the parent graph.
    bool isParentDependent() const;

    LazySignal<void()> outputTypeChangedSignal;

    // Translation context of the built-in node texts.
    static QString translateFilters(const std::string& text);

protected:
    CompNodeController(const NodeBox& node, CompGraphController* graph);

    // Output-type propagation for the controllers whose node type is their first output's
    // "comptype": attaches the listener to that attribute.
    void followOutputType();
    void onOutputTypeChanged(const Data::DataMessage& message);
    // The uid of the node's first output, 0 when it has none.
    unsigned int getFirstOutputUid() const;
    // "unique_filter_output" with the given texts, for the first output's uid.
    void addUniqueOutputConnector(const QString& label, const QString& description);
    // Takes ownership; a parameter change then invalidates the node and what it feeds.
    void setParametersController(ParametersController* controller);

private:
    void onUidChanged(const Data::DataMessage& message);
    void onStructureChanged(const Data::DataMessage& message);
    void onSelfChanged(const Data::DataMessage& message);
    void onInputValuesChanged(const Data::DataMessage& message);
    void syncInputValueConnectors(const Data::IndexChangeList& script);
    void invalidateWith(int mode);
    void invalidateRenderCaches(const InvalidationContext& context);
    void onParameterChanged(const std::string& identifier);
    void followResource(bool follow);

    Data::ListenerMethod<4, 2, &CompNodeController::onOutputTypeChanged> outputTypeListener{this};
    Data::ListenerMethod<6, 31, &CompNodeController::onUidChanged> uidListener{this};
    Data::ListenerMethod<6, 31, &CompNodeController::onStructureChanged> outputsListener{this};
    Data::ListenerMethod<6, 31, &CompNodeController::onStructureChanged> connectionsListener{this};
    Data::ListenerMethod<6, 31, &CompNodeController::onSelfChanged> optionsListener{this};
    Data::ListenerMethod<5, 153, &CompNodeController::onInputValuesChanged> inputValuesListener{this};
    // The input-value connectors in the order of "inputValues" (owned by the connector list).
    std::list<InputConnectorController*> inputValueConnectors;
    QSharedPointer<IGlobalInheritedParamsCache> inheritedParamsCache;
    std::unique_ptr<ParametersController> parametersController;
    mutable std::unique_ptr<OptionsController> optionsController;
    std::unique_ptr<InputValueListController> inputValueListController;
    // Made at construction for the kinds that name a resource in a parameter, the others
    // (most nodes of a graph) keeping one word for it.
    struct FollowedResource;
    std::unique_ptr<FollowedResource> followed;
};

} // namespace Zelk::QLMDataControl
