#pragma once
// The controller of an instance of an MDL function or material definition.

#include "data/listener/Listener.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::IRay {
class Context;
class Definition;
class FunctionDefinition;
struct DefinitionDetails;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {

// The function or material definition of that database name; empty when the runtime knows
// neither.
std::shared_ptr<Zelk::IRay::Definition> findDefinition(const std::string& dbName);
// Whether the function is one of the operators whose signature follows their arguments: the
// cast, array index, ternary and array length operators and the array constructor.
bool isTemplateLikeFunction(Zelk::IRay::Context* context, const std::string& dbName);

// An instance of an MDL function or material definition named by the node's "mdl_path":
// one input per definition parameter, one output. For functions it keeps the parameter and
// return types deduced from the linked types and moves the node to the overload that fits
// a new link, inside the modification that made the link.
class MDLGraphNodeControllerInstance : public MDLGraphNodeController
{
    Q_OBJECT

public:
    enum DefinitionKind : int { NoDefinition = 0, MaterialDefinitionKind = 1, FunctionDefinitionKind = 2 };

    MDLGraphNodeControllerInstance(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);
    ~MDLGraphNodeControllerInstance() override;

    // Null unless the node instances a definition.
    static MDLGraphNodeController* sCreate(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);

    std::string getDefinitionDBName() const;
    int getDefinitionKind() const;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getParameterType(int index) const;
    // Per parameter, the output type of the first link into it; empty without link.
    std::vector<std::shared_ptr<Zelk::IRay::MDLTypeBase>> getConnectedInputTypes() const;
    // Deduces the types again from the links; never edits the node.
    virtual void refreshTypes();

    QString getIdentifier() const override;
    QString getDescription() const override;
    void getInputGuiInfos(const std::string& name, QString& label, QString& description) const override;
    void onOutputLinkChanged(const Zelk::Data::DataMessage& message) override;
    void onInputLinksChanged(const Zelk::Data::DataMessage& message) override;
    OutputType getOutputType(int outputIndex) const override;
    bool acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const override;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getInputType(const std::string& identifier) const override;
    std::shared_ptr<Zelk::IRay::ElementParameter> getDefinitionParameter(const std::string& identifier) const override;

protected:
    bool isDefinitionInstance() const override { return true; }

private:
    std::string dbPath() const;
    // The definition that "mdl_path" names, looked up once per path.
    const std::shared_ptr<Zelk::IRay::Definition>& definition() const;
    std::shared_ptr<Zelk::IRay::FunctionDefinition> functionDefinition() const;
    // The definition's parameters and return type, read once per path.
    const Zelk::IRay::DefinitionDetails& details() const;
    std::vector<std::shared_ptr<Zelk::IRay::ElementParameter>> parameters() const;
    void onMDLPathChanged(const Zelk::Data::DataMessage& message);
    void updateTypes(const Zelk::Data::DataMessage& message, bool fromOutput);
    // Takes the deduced parameter types (forgetting earlier answers on accepted types); true
    // when a parameter kept from before changed its type.
    bool setParameterTypes(const std::vector<std::shared_ptr<Zelk::IRay::MDLTypeBase>>& types);
    // Moves the node to the overload inside the modification; false when it stopped.
    bool switchOverload(Zelk::Data::ModificationContext& context, const std::string& dbName);
    // Rebuilds every operand of a template-like function with the default of its deduced type
    // inside the modification, once every parameter has one and an operand's type differs;
    // the list stays short from the first parameter without a value.
    void retypeOperands(Zelk::Data::ModificationContext& context);

    bool isTemplateLike = false;
    OutputType returnType;
    std::vector<std::shared_ptr<Zelk::IRay::MDLTypeBase>> parameterTypes;
    mutable std::map<std::pair<int, std::string>, bool> acceptCache;
    // The stored path (not its database form) the cached definition was found for.
    mutable std::string cachedPath;
    mutable bool cacheValid = false;
    mutable std::shared_ptr<Zelk::IRay::Definition> cachedDefinition;
    mutable std::shared_ptr<Zelk::IRay::DefinitionDetails> cachedDetails;
    Zelk::Data::ListenerBridge<2, 2> pathListener;
};

} // namespace Dyx::MDLDataControl
