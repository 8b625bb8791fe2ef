#pragma once
// Prepares values for an evaluator parameter: resources made runtime elements, empty ones dropped.

#include <memory>

namespace Zelk::IRay {
class BSDFMeasurement;
class Data;
class LightProfile;
class MDLTypeBase;
class Texture;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {
class MDLGraphNodeController;
class MDLGraphNodeEvaluationContext;
class MDLOperandController;
} // namespace Dyx::MDLDataControl

namespace Dyx::MDLDataEvaluation {

// Prepares a value before an evaluator writes it into one parameter: resource references
// are resolved to runtime elements (kept alive here), empty references are dropped so the
// parameter takes its default. Each converter says by the parameter's type whether it
// applies; the operand may be null for a parameter the node lists no operand of (a linked one).
class MDLNodeParameterConverter
{
public:
    MDLNodeParameterConverter(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                              MDLDataControl::MDLGraphNodeController* controller,
                              const std::shared_ptr<MDLDataControl::MDLOperandController>& operand);
    virtual ~MDLNodeParameterConverter();

    // May rewrite or empty the value in place; true when it resolved or dropped something.
    virtual bool convert(std::shared_ptr<Zelk::IRay::Data>& value) = 0;
    // The runtime element the last conversion resolved; empty when none.
    virtual std::shared_ptr<const void> getResolved() const { return {}; }

protected:
    std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext> context;
    MDLDataControl::MDLGraphNodeController* controller;
    std::shared_ptr<MDLDataControl::MDLOperandController> operand;
};

class MDLNodeParameterConverterTextureReference : public MDLNodeParameterConverter
{
public:
    using MDLNodeParameterConverter::MDLNodeParameterConverter;
    static bool canConvert(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type);
    bool convert(std::shared_ptr<Zelk::IRay::Data>& value) override;
    std::shared_ptr<const void> getResolved() const override { return texture; }

private:
    std::shared_ptr<Zelk::IRay::Texture> texture;
};

class MDLNodeParameterConverterLightProfileReference : public MDLNodeParameterConverter
{
public:
    using MDLNodeParameterConverter::MDLNodeParameterConverter;
    static bool canConvert(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type);
    bool convert(std::shared_ptr<Zelk::IRay::Data>& value) override;
    std::shared_ptr<const void> getResolved() const override { return lightProfile; }

private:
    std::shared_ptr<Zelk::IRay::LightProfile> lightProfile;
};

class MDLNodeParameterConverterBSDFMeasurementReference : public MDLNodeParameterConverter
{
public:
    using MDLNodeParameterConverter::MDLNodeParameterConverter;
    static bool canConvert(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type);
    bool convert(std::shared_ptr<Zelk::IRay::Data>& value) override;
    std::shared_ptr<const void> getResolved() const override { return measurement; }

private:
    std::shared_ptr<Zelk::IRay::BSDFMeasurement> measurement;
};

// Drops a reference or distribution-function value whose path is empty.
class MDLNodeParameterConverterSetDefaultValue : public MDLNodeParameterConverter
{
public:
    using MDLNodeParameterConverter::MDLNodeParameterConverter;
    static bool canConvert(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type);
    bool convert(std::shared_ptr<Zelk::IRay::Data>& value) override;
};

} // namespace Dyx::MDLDataEvaluation
