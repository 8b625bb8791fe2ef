/*
 * Exports one MDL graph as an MDLE file through a chain of steps, each of which logs its reason
 * and returns false when it fails. The graph is checked, its root evaluated, a module holding one
 * material generated from the result, and that material's definition handed to the saver. The
 * order matters: the checks come before the evaluation, and the evaluators stay alive until the
 * module is made.
 */
#include "control/mdl/exporters/MDLExporter.h"

#include "core/log/Log.h"
#include "core/messages/Msg.h"
#include "core/progress/ScopedProgressTask.h"
#include "control/mdl/checks/MDLGraphReadCheck.h"
#include "control/mdl/checks/DisabledNodes.h"
#include "control/mdl/exporters/ExporterLogDelegate.h"
#include "control/mdl/exporters/MDLEMaterialRequest.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/checks/MDLGraphEvaluationCheck.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "control/mdl/checks/MDLUniformCheck.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/saving/MDLModuleSaver.h"

#include <QObject>

#include <cctype>

namespace Dyx::MDLDataControl {

namespace {

// The collector in exportMDLE is given this channel's name, so lines meant for the export's root
// message must be logged here.
const Zelk::Core::Log::ChannelLogger s_mdleLog("MDLE Exporter");

} // namespace

// A null context is accepted: both exports test for it and return false.
MDLExporter::MDLExporter(Zelk::IRay::Context* context)
    : context(context)
{
}

MDLExporter::~MDLExporter() = default;

// Success has no text of its own and would give "Unknown error", so ask only after a failure.
// exportMDLPackage uses the same texts.
QString MDLExporter::getResultText(int code)
{
    switch (code) {
    case 1:
        return QObject::tr("IRay export API not found");
    case 2:
        return QObject::tr("Invalid MDL module path");
    case Zelk::IRay::GenerateDataFailed:
        return QObject::tr("Fail to instanciate IRay data");
    case Zelk::IRay::GenerateParametersFailed:
        return QObject::tr("Fail to identify IRay exposed parameters");
    case Zelk::IRay::GenerateExportFailed:
        return QObject::tr("Export Failed");
    default:
        return QObject::tr("Unknown error");
    }
}

// Until the saver's call near the end, filePath is used in log texts only, so a failure before
// that point leaves a file already there as it was.
bool MDLExporter::exportMDLE(MDLGraphController* graph, const QString& filePath)
{
    messages.clear();
    // This failure and the next are logged before the collector exists: getMessages() then returns
    // an empty list.
    if (!graph) {
        s_mdleLog.error(QObject::tr("Failed to export to %1 : no MDL graph was given").arg(filePath));
        return false;
    }
    if (!context || filePath.isEmpty()) {
        s_mdleLog.error(QObject::tr("Failed to export '%1' : %2")
                            .arg(graph->getIdentifier(), !context ? QObject::tr("the MDL runtime is not started")
                                                                  : QObject::tr("no file path was given")));
        return false;
    }
    const QString identifier = graph->getIdentifier();
    // Created as an Error and changed only after the file is written, so every return in between
    // leaves the right type without setting it.
    const auto root = QSharedPointer<Zelk::Core::Msg>::create(identifier, Zelk::Core::Msg::Error);
    messages.append(root);
    const ScopedPushQLMARExporterLogDelegate collect(root, s_mdleLog.name());

    auto* rootNode = graph->getRootNodeController();
    if (!rootNode) {
        // An unknown root gets its own line; the general text serves when there is none to report.
        const std::optional<QString> unknown = findUnknownRoot(*graph->getGraph());
        s_mdleLog.error(unknown
                            ? *unknown
                            : QObject::tr("Failed to export '%1' to %2 : missing root node").arg(identifier, filePath));
        return false;
    }
    if (const std::optional<QString> failure = findMaterialExportFailure(graph)) {
        s_mdleLog.error(*failure);
        return false;
    }
    // Disabled nodes and read warnings are reported but do not stop the export.
    for (const QString& disabled : findDisabledNodes(graph))
        s_mdleLog.warning(disabled);
    for (const QString& left : findReadWarnings(graph))
        s_mdleLog.warning(left);
    const auto evaluationContext = std::make_shared<MDLGraphNodeEvaluationContext>(context);
    const auto evaluator = MDLGraphNodeEvaluatorComponent::sGetEvaluator(
        Zelk::Data::NodeInstancePath(rootNode->getData().get()), evaluationContext);
    if (!evaluator) {
        s_mdleLog.error(QObject::tr("Failed to export '%1' to %2 : the root node cannot be evaluated").arg(identifier, filePath));
        return false;
    }
    // Must come before the two tests below, which read what the evaluation produced.
    ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(evaluator);
    // A material missing a result it needs (a QLM graph that did not render) is not written.
    if (const std::optional<QString> failure = findEvaluatorFailure(evaluator)) {
        s_mdleLog.error(*failure);
        return false;
    }
    // A root that is a constant, a dot or the instance of a graph whose root is one gives a value
    // that no material is made of.
    if (!evaluator->getDefinitionInstance(std::string())) {
        if (const auto node = rootNode->getMDLGraphNode())
            s_mdleLog.error(describeNodeFailure(*node, QObject::tr("is the root and gives a value, not a material instance: there is "
                                                                   "no material to export (make a node that returns a material the "
                                                                   "graph's output)")));
        return false;
    }

    // Declared outside the block because the saver needs it after the search and the first
    // progress task are gone.
    std::shared_ptr<Zelk::IRay::MDLModule> module;
    {
        // Writing the MDLE, which encodes the textures, follows.
        Zelk::Core::ScopedProgressTask task(QObject::tr("Generating Material Definition for %1...").arg(identifier), 0.1f);
        // Declared before the request, so destroyed after it: the evaluators that own the
        // parameters' calls last through the generation.
        ExposedParameterSearch search;
        std::list<Zelk::IRay::MaterialToGenerate> request{makeMaterialToGenerate(evaluator, search)};
        // The parameters are found: the module's making is the step's second half.
        task.setProgress(0.5f);
        // Logged before the failure is tested, so a failed export still tells which links were
        // left out.
        for (const QString& skipped : std::as_const(search.skipped))
            s_mdleLog.warning(skipped);
        if (search.failure) {
            s_mdleLog.error(*search.failure);
            return false;
        }
        std::string compileError;
        if (const int code = Zelk::IRay::generateMDLModule(context, module, std::move(request), &compileError);
            code != Zelk::IRay::GenerateSucceeded) {
            // The compiler names only the generated module: the graph is named here, with the
            // link at fault when it is found, else with the compiler's reason.
            const std::optional<QString> violation =
                code == Zelk::IRay::GenerateExportFailed ? findVaryingIntoUniform(graph) : std::nullopt;
            // The search for a varying value linked into a uniform input runs only for
            // GenerateExportFailed; for other codes the compiler's reason is used, if there is
            // one.
            if (violation)
                s_mdleLog.error(*violation);
            else if (!compileError.empty())
                s_mdleLog.error(QObject::tr("MDL Graph '%1': its material does not compile: %2")
                                    .arg(QString::fromStdString(getObjectPath(ObjectBox(const_cast<MDLData::Content::MDLGraph*>(graph->getGraph().get())))),
                                         QString::fromStdString(compileError)));
            // Logged for every failing code, so there is a line even with no violation and no
            // compiler text: GenerateDataFailed with an empty compileError gives just "Fail to
            // instanciate IRay data".
            s_mdleLog.warning(getResultText(code));
            return false;
        }
    }
    // Declared before the saver, which keeps a pointer to it, so that it outlives the saver.
    Zelk::Core::ScopedProgressTask task(QObject::tr("Writing MDLE for %1 to %2...").arg(identifier, filePath));
    std::shared_ptr<Zelk::IRay::Definition> definition;
    // One material was requested, so the first definition is the one to write. A null module or an
    // empty list leaves the definition null, which is reported below.
    if (module && !module->getMaterialDefinitions().empty())
        definition = module->getMaterialDefinitions().front();
    Zelk::IRay::MDLModuleSaver saver(context, false);
    saver.progress = &task;
    if (!definition) {
        s_mdleLog.error(QObject::tr("Failed to export '%1' to %2: the generated module holds no material")
                            .arg(identifier, filePath));
        return false;
    }
    // The saver's failure text is read only after it returns false.
    if (!saver.exportMDLE(definition, filePath.toStdString())) {
        s_mdleLog.error(QObject::tr("Failed to export '%1' to %2: %3")
                            .arg(identifier, filePath, QString::fromStdString(saver.failure())));
        return false;
    }
    // The one place where the root message stops being an Error: the file is written by now.
    root->type = Zelk::Core::Msg::Notice;
    s_mdleLog.info(QObject::tr("Successfully exported '%1' to %2").arg(identifier, filePath));
    return true;
}

} // namespace Dyx::MDLDataControl
