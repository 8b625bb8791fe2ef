#pragma once
// The base of resource node evaluators: rebuilds the resource from its URL when a value changes.

#include "export/MDLGraphNodeEvaluatorBase.h"

#include <string>
#include <unordered_map>

namespace Zelk::IRay {
class MDLTypeBase;
}

namespace Dyx::MDLDataEvaluation {

// Common base of the evaluators of resource nodes (textures, light profiles, measured
// BSDFs, as constants or constructor calls): keeps the last value written per parameter and
// rebuilds the resource from its URL when a written value changes. Nothing here logs: a
// resource that does not resolve is reported by getFailure.
class MDLGraphNodeEvaluatorResource : public MDLGraphNodeEvaluatorBase
{
public:
    using MDLGraphNodeEvaluatorBase::MDLGraphNodeEvaluatorBase;

    // Keeps a clone and rebuilds, reporting output 0 when the resource changed; a value
    // printing like the kept one changes nothing. Always true.
    bool setParameterValue(const std::string& parameterName, const std::shared_ptr<Zelk::IRay::Data>& value,
                           Zelk::IRay::ArgumentRefusal* refusal) override;

    // The base's failure, else a name linked from a value that is no string (a name computed
    // by a call, which only a renderer could know), else a URL whose resource could not be
    // made: without it the material would silently take the parameter's default.
    std::optional<QString> getFailure() const override;
    // What it holds goes with it: its evaluators stay for the export.
    bool collectHeldObjects(MDLDataControl::HeldRuntimeObjects&) const override { return false; }
    // The URL the resource is built from.
    virtual std::string getResourceUrl() const = 0;
    // Builds the resource again from getResourceUrl; true when the output changed.
    virtual bool rebuildResource() = 0;

    // The stored path of the node's first texture-reference parameter (not a linked value);
    // empty without one.
    std::string getTextureReferenceUrl() const;
    // The text of the input's value (upstream, else stored): a string's text or a
    // reference's path; empty otherwise.
    std::string getStringParameter(const std::string& name) const;

    // Acceptance tests of the leaves: a constant of the type of that database name, an
    // instance of a definition of that database name.
    static bool isConstantOf(MDLDataControl::MDLGraphNodeController* controller, const std::string& typeName);
    static bool isInstanceOf(MDLDataControl::MDLGraphNodeController* controller, const std::string& definitionName);

protected:
    // Whether the resource of the current URL was made, and its kind as a failure names it
    // ("texture", "light profile", "measured BSDF").
    virtual bool hasResource() const = 0;
    virtual QString getResourceKind() const = 0;
    // What a constant leaf delivers: the value written into its parameter, else the
    // parameter's upstream or stored value.
    std::shared_ptr<Zelk::IRay::Data> evaluateConstant() const;
    // A reference value of the type naming the element (empty name for none).
    static std::shared_ptr<Zelk::IRay::Data> createReference(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type,
                                                             const std::string& elementName);

private:
    std::unordered_map<std::string, std::shared_ptr<Zelk::IRay::Data>> parameterValues;
};

} // namespace Dyx::MDLDataEvaluation
