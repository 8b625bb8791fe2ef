#pragma once
// What a package export declares of one MDL graph: root, exposed parameters, annotations.

#include "control/mdl/exporters/ExposedParameterBinding.h"
#include "control/mdl/evaluation/HeldRuntimeObjects.h"
#include "mdl/wrapper/annotations/AnnotationBlocks.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"

#include "data/object/SecuredObject.h"

#include <QList>

#include <memory>
#include <vector>

namespace Dyx::MDLData::Content {
struct MDLGraph;
}

namespace Dyx::MDLDataControl {

class MDLAnnotationListController;
class MDLGraphController;
class MDLGraphNodeController;
class MDLGraphNodeEvaluationContext;
class MDLGraphNodeEvaluator;

// What a package export declares of one MDL graph: its evaluated root (the prototype), its
// exposed constants as parameters sorted by "::anno::ui_order(int)" (graph inputs first, in
// input order, then the others in depth-first walk order), and its annotations. Built in
// one go by the constructor; whatever is missing only shortens the record. The evaluators
// may be let go afterwards (releaseEvaluators): the record then keeps only what the
// module is made of.
struct MDLGraphExportData
{
    using GraphBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLGraph>;

    MDLGraphExportData(const GraphBox& graph, const std::shared_ptr<MDLGraphNodeEvaluationContext>& context);
    ~MDLGraphExportData();
    MDLGraphExportData(const MDLGraphExportData&);
    MDLGraphExportData& operator=(const MDLGraphExportData&);

    // Null when the box is empty or holds no MDL graph.
    MDLGraphController* getGraphController() const;
    // Drops the evaluators, keeping the runtime objects their values refer to, so that a
    // package's records do not hold every node's evaluator until the module is made. False,
    // with the evaluators kept, when one of them cannot hand over what it holds.
    bool releaseEvaluators();
    // Once the material is printed, lets go of the calls it was printed from and of what the
    // search found: a call that holds a texture or another resource of the module stays with
    // the record (a resource's wrapper removes its element when it goes, and the module names
    // the element until it is saved). The record then serves no second module.
    void releaseCalls();

    GraphBox graph;
    std::shared_ptr<MDLGraphNodeEvaluator> rootEvaluator;
    // The root's instance (the prototype), empty when it evaluates to none.
    std::shared_ptr<Zelk::IRay::DefinitionInstance> instance;
    // The line telling why the material cannot be written: a result missing upstream of
    // the root, else the search's failure; none when it can.
    std::optional<QString> failure;
    // What the walk found, left out or could not bind; it keeps the evaluators that own the
    // calls of the parameters alive with the record.
    ExposedParameterSearch search;
    QList<Zelk::IRay::ExposedParameter> parameters;
    Zelk::IRay::AnnotationList annotations;
    // What the released evaluators' values refer to.
    HeldRuntimeObjects held;

private:
    bool evaluateRoot(const std::shared_ptr<MDLGraphNodeEvaluationContext>& context);
    void collectExposedParameters(const std::shared_ptr<MDLGraphNodeEvaluationContext>& context);
};

// The annotations of the list as runtime records (database names, argument values); empty
// for a null list.
Zelk::IRay::AnnotationList makeAnnotationDescs(const MDLAnnotationListController* list);

} // namespace Dyx::MDLDataControl
