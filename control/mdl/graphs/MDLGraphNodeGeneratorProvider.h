#pragma once
// Chooses the conversion chain for an output whose type an input does not take.

#include "control/mdl/graphs/ModuleNodeGenerator.h"

#include <QObject>

#include <memory>

namespace Zelk::IRay {
class Context;
class MDLTypeBase;
} // namespace Zelk::IRay
namespace Zelk::Module {
class GraphDefinition;
}
namespace Zelk::QLMDataControl {
class InputConnectorController;
class OutputConnectorController;
} // namespace Zelk::QLMDataControl

namespace Dyx::MDLDataControl {

// Chooses the conversion chain for an output whose type an input does not take: a texture
// into a colour or float (file_texture and a member selector), a texture into a float3
// (tangent_space_normal_texture), a conversion constructor of the target type, or a selector
// of a struct member the input takes, tried in that order. Found in the component registry;
// the program registers none, so links that need a conversion are refused there.
class MDLGraphNodeGeneratorProvider : public QObject
{
    Q_OBJECT

public:
    // What one link asks for. The connectors are not owned.
    struct Context
    {
        Zelk::IRay::Context* iRayContext = nullptr;
        std::shared_ptr<Zelk::IRay::MDLTypeBase> sourceType;
        Zelk::QLMDataControl::OutputConnectorController* sourceOutput = nullptr;
        std::shared_ptr<Zelk::IRay::MDLTypeBase> targetType;
        Zelk::QLMDataControl::InputConnectorController* targetInput = nullptr;
        // When present, only functions it offers as plug-ins are inserted.
        std::shared_ptr<const Zelk::Module::GraphDefinition> graphDefinition;
    };

    // A generator keeps its context alive.
    class Generator : public ModuleDataControl::ModuleNodeGenerator
    {
    public:
        explicit Generator(std::shared_ptr<Context> context) : context(std::move(context)) {}

    protected:
        std::shared_ptr<Context> context;
    };

    // graphDefinition: the definition of the graph kind the generators serve (MDL graphs of
    // this program have none, which limits nothing).
    explicit MDLGraphNodeGeneratorProvider(std::shared_ptr<const Zelk::Module::GraphDefinition> graphDefinition = nullptr);
    ~MDLGraphNodeGeneratorProvider() override;

    // The MDL runtime component's context and the graph kind's definition with the link's
    // two ends; empty without a runtime context.
    virtual std::shared_ptr<Context> createContext(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& sourceType,
                                                   Zelk::QLMDataControl::OutputConnectorController* sourceOutput,
                                                   const std::shared_ptr<Zelk::IRay::MDLTypeBase>& targetType,
                                                   Zelk::QLMDataControl::InputConnectorController* targetInput) const;
    std::shared_ptr<ModuleDataControl::ModuleNodeGenerator> getGenerator(
        const std::shared_ptr<Zelk::IRay::MDLTypeBase>& sourceType, Zelk::QLMDataControl::OutputConnectorController* sourceOutput,
        const std::shared_ptr<Zelk::IRay::MDLTypeBase>& targetType, Zelk::QLMDataControl::InputConnectorController* targetInput) const;
    // The first kind that applies, or none (also for equal type names).
    static std::shared_ptr<ModuleDataControl::ModuleNodeGenerator> selectGenerator(const std::shared_ptr<Context>& context);

private:
    std::shared_ptr<const Zelk::Module::GraphDefinition> graphDefinition;
};

} // namespace Dyx::MDLDataControl
