#pragma once

// The evaluators of a resource the runtime loads from one URL (a light profile, a measured
// BSDF): the resource itself, a call of its constructor and a constant of its type.

#include "export/MDLGraphNodeEvaluatorResource.h"

namespace Dyx::MDLDataEvaluation {

// A resource of Kind in the runtime's database, loaded from the node's URL. Evaluates to a
// reference of Kind::ReferenceType naming it, or with an empty name when none could be loaded.
// Kind names the Resource and ReferenceType classes, the constructor's MDL signature, the
// description a failure gives and the function that loads it (Kind::load).
template <class Kind>
class MDLGraphNodeEvaluatorLoadedResource : public MDLGraphNodeEvaluatorResource
{
public:
    using ResourceKind = Kind;

    using MDLGraphNodeEvaluatorResource::MDLGraphNodeEvaluatorResource;

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    // Loads again from the URL; always true.
    bool rebuildResource() override;

protected:
    bool hasResource() const override { return resource != nullptr; }
    QString getResourceKind() const override { return QString::fromLatin1(Kind::description); }
    std::shared_ptr<typename Kind::Resource> resource;
};

// A call of the constructor "mdl::<kind>(string)": the URL is the text of its "name" input.
// Evaluator is the MDLGraphNodeEvaluatorLoadedResource of the kind.
template <class Evaluator>
class MDLGraphNodeEvaluatorLoadedResourceConstructorFunction : public Evaluator
{
public:
    MDLGraphNodeEvaluatorLoadedResourceConstructorFunction(
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
        const Zelk::Data::NodeInstancePath& nodePath);

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    std::string getResourceUrl() const override;
};

// A constant of the kind's type: evaluates to its reference value, which the node feeding on
// it resolves. Such a node has no texture-reference parameter, so it loads nothing itself.
template <class Evaluator>
class MDLGraphNodeEvaluatorLoadedResourceConstant : public Evaluator
{
public:
    MDLGraphNodeEvaluatorLoadedResourceConstant(
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
        const Zelk::Data::NodeInstancePath& nodePath);

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    std::string getResourceUrl() const override;
};

} // namespace Dyx::MDLDataEvaluation
