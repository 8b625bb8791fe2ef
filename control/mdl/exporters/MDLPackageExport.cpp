#include "control/mdl/exporters/MDLExporter.h"

#include "core/log/Log.h"
#include "core/messages/Msg.h"
#include "core/progress/ScopedProgressTask.h"
#include "core/memory/FreedPagesScope.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/MDLGraphReadCheck.h"
#include "control/mdl/checks/DisabledNodes.h"
#include "control/mdl/exporters/ExporterLogDelegate.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/checks/MDLGraphEvaluationCheck.h"
#include "control/mdl/exporters/PostProcessRemoveZelkReferences.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/exporters/MDLGraphExportData.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluator.h"
#include "control/mdl/checks/MDLUniformCheck.h"
#include "mdl/wrapper/definitions/FunctionOverloads.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"
#include "mdl/wrapper/generation/Identifiers.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/saving/MDLModuleSaver.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "package/content/ContentLookups.h"
#include "package/content/Package.h"
#include "control/qlm/controllers/elements/PackageController.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <iterator>


namespace Dyx::MDLDataControl {

namespace {

const Zelk::Core::Log::ChannelLogger s_packageExportLog("MDL Exporter");

void collectGraphs(Zelk::Data::BaseObject* object, std::vector<MDLExporter::GraphBox>& graphs)
{
    if (auto* graph = dynamic_cast<MDLData::Content::MDLGraph*>(object)) {
        graphs.emplace_back(graph);
        return;
    }
    const Zelk::QLMData::Content::Content* content = nullptr;
    if (auto* package = dynamic_cast<Zelk::QLMData::Content::Package*>(object))
        content = &package->content;
    else if (auto* group = dynamic_cast<Zelk::QLMData::Content::Group*>(object))
        content = &group->content;
    if (content)
        for (Zelk::Data::BaseObject* element : *content)
            collectGraphs(element, graphs);
}

void appendObjectPath(const Zelk::Data::BaseObject* object, std::string& path)
{
    if (!object)
        return;
    appendObjectPath(object->parent(), path);
    // Folders and MDL graphs add their identifiers; the package and its lists add nothing.
    const auto* element = dynamic_cast<const Zelk::QLMData::Content::ContentObjectBase*>(object);
    const bool named = dynamic_cast<const Zelk::QLMData::Content::Group*>(object)
                       || dynamic_cast<const MDLData::Content::MDLGraph*>(object);
    if (!element || !named)
        return;
    const std::string& identifier = element->identifier.value();
    if (identifier.empty())
        return;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += identifier;
}

// Whether the graph's first output names one of its nodes, as its root controller finds it:
// a graph without a root gives no material.
bool hasRoot(const MDLData::Content::MDLGraph& graph)
{
    if (graph.outputs.empty())
        return false;
    return Zelk::QLMData::findByUid(graph.nodes, graph.outputs.itemAt(0)->nodeUid.value()) != nullptr;
}

} // namespace

QString MDLExporter::getPackageModuleName(const PackageBox& package)
{
    if (!package)
        return QString();
    const Zelk::QLMDataControl::PackageController controller(package);
    const QString fileName = controller.getFileName();
    return fileName.isEmpty() ? QString::fromStdString(controller.getIdentifier()) : QFileInfo(fileName).baseName();
}

QString MDLExporter::makeMDLModuleFilePath(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().absoluteFilePath(Zelk::IRay::toFileBaseName(info.baseName()) + QLatin1String(".mdl"));
}

std::vector<MDLExporter::GraphBox> MDLExporter::collectMDLGraphs(const PackageBox& package)
{
    std::vector<GraphBox> graphs;
    collectGraphs(package.get(), graphs);
    return graphs;
}

std::string MDLExporter::getObjectPath(const ObjectBox& object)
{
    std::string path;
    if (object && object->isInDataTree())
        appendObjectPath(object.get(), path);
    return path;
}

bool MDLExporter::exportMDLPackage(QString& exportedPath, const PackageBox& package, const QString& modulePath)
{
    messages.clear();
    if (!context)
        return false;
    const std::vector<GraphBox> graphs = collectMDLGraphs(package);
    if (graphs.empty()) {
        // The caller would otherwise fail without a word.
        s_packageExportLog.error(QObject::tr("QLM Package '%1' holds no MDL graph to export").arg(getPackageModuleName(package)));
        return false;
    }
    const auto root = QSharedPointer<Zelk::Core::Msg>::create(getPackageModuleName(package), Zelk::Core::Msg::Error);
    messages.append(root);
    const ScopedPushQLMARExporterLogDelegate collect(root, s_packageExportLog.name());
    if (modulePath.isEmpty())
        return false;
    const QString path = makeMDLModuleFilePath(modulePath);
    const auto evaluationContext = std::make_shared<MDLGraphNodeEvaluationContext>(context);

    // One graph at a time: checked, evaluated, its material printed into the module's text,
    // and its evaluators, controllers and calls let go, so that the export never holds the
    // whole package as controllers and evaluators (a pass of checks over all graphs first
    // would build every controller twice), nor every material's calls. Nothing is written
    // when one graph needs what cannot be evaluated, misses a result it needs or has an
    // exposed parameter it cannot bind: the export stops at that graph, the graphs before it
    // evaluated for nothing, those after it never. The module is compiled and written once
    // every graph is printed.
    // The materials are named by their folder paths (joined with "_" where they clash), all
    // known before the first is printed: one per graph with a root.
    std::vector<std::string> names;
    for (const GraphBox& graph : graphs)
        if (hasRoot(*graph))
            names.push_back(getObjectPath(ObjectBox(graph.get())));
    Zelk::IRay::MaterialModuleGeneration generation(context, std::move(names));
    int code = Zelk::IRay::GenerateSucceeded;
    bool anyMaterial = false;
    std::vector<MDLGraphExportData> records;
    records.reserve(graphs.size());
    {
        // The module's generation and its save, which encodes the textures, follow.
        Zelk::Core::ScopedProgressTask task(QObject::tr("Compute MDL data to export..."), 0.6f);
        // The graphs of a package call the same few functions: each overload set and each
        // type test is read from the runtime once for all of them (no module is stored before
        // the generation's end below).
        const Zelk::IRay::OverloadReadScope overloadReads;
        for (const GraphBox& graph : graphs) {
            task.setProgress(static_cast<float>(records.size()) / static_cast<float>(graphs.size()));
            MDLGraphController::ReleaseScope scope;
            MDLGraphController* controller = MDLGraphController::sGetController(graph);
            if (const std::optional<QString> failure = findMaterialExportFailure(controller)) {
                s_packageExportLog.error(*failure);
                return false;
            }
            for (const QString& disabled : findDisabledNodes(controller))
                s_packageExportLog.warning(disabled);
            for (const QString& left : findReadWarnings(controller))
                s_packageExportLog.warning(left);
            MDLGraphExportData& record = records.emplace_back(graph, evaluationContext);
            for (const QString& skipped : record.search.skipped)
                s_packageExportLog.warning(skipped);
            if (record.failure) {
                s_packageExportLog.error(*record.failure);
                s_packageExportLog.error(QObject::tr("Export failed to '%1'").arg(path));
                return false;
            }
            if (!record.releaseEvaluators())
                scope.keep();
            if (!record.instance) {
                if (hasRoot(*graph))
                    generation.skip();
                continue;
            }
            // The parameters and annotations move into the generation; once the material is
            // printed the record keeps its graph and what holds the module's resources.
            code = generation.add({record.instance, getObjectPath(ObjectBox(graph.get())),
                                   {std::make_move_iterator(record.parameters.begin()),
                                    std::make_move_iterator(record.parameters.end())},
                                   std::move(record.annotations)});
            record.releaseCalls();
            anyMaterial = true;
        }
    }
    if (!anyMaterial) {
        // The runtime's refusal of an empty module names neither package nor graph.
        s_packageExportLog.error(
            QObject::tr("QLM Package '%1' holds no MDL graph with a material at its root").arg(getPackageModuleName(package)));
        return false;
    }
    // The graphs' controllers, evaluators and calls are gone: the pages they freed go back to
    // the system before the runtime's check of the module, and the pages the check's trees
    // free go back at once too rather than stay resident beside the save's copies of the text
    // (200 graphs of 3200 nodes: 30 MB off the peak, in the same time).
    Zelk::Core::giveBackFreedPages();
    const Zelk::Core::FreedPagesScope freedPages;
    std::shared_ptr<Zelk::IRay::MDLModule> module;
    if (code == Zelk::IRay::GenerateSucceeded) {
        Zelk::Core::ScopedProgressTask task(QObject::tr("Generate MDL Module to export..."), 0.1f);
        code = generation.finish(module);
    }
    if (code != Zelk::IRay::GenerateSucceeded) {
        // The compiler names only the generated module: the first graph at fault is named here.
        for (std::size_t i = 0; code == Zelk::IRay::GenerateExportFailed && i < records.size(); ++i)
            if (const std::optional<QString> violation = findVaryingIntoUniform(records[i].getGraphController())) {
                s_packageExportLog.error(*violation);
                break;
            }
        s_packageExportLog.warning(getResultText(code));
        return false;
    }
    if (!module)
        return false;
    // The written module is found under its own name: one that uses a module of that name
    // would import itself.
    const std::string moduleName = "::" + QFileInfo(path).baseName().toStdString();
    for (const std::string& imported : module->getImports())
        if (imported == Zelk::IRay::toDBName(moduleName)) {
            s_packageExportLog.error(QObject::tr("Cannot export the module '%1': its materials use the module '%1' of the "
                                                 "same name, which it would import as itself")
                                         .arg(QString::fromStdString(moduleName)));
            return false;
        }

    Zelk::Core::ScopedProgressTask task(QObject::tr("Save MDL Module..."));
    Zelk::IRay::MDLModuleSaver saver(context, false);
    saver.progress = &task;
    saver.postProcesses[0].push_back(std::make_shared<PostProcessRemoveZelkReferences>());
    if (!saver.save(module, path.toStdString())) {
        s_packageExportLog.error(
            QObject::tr("Export failed to '%1': %2").arg(path, QString::fromStdString(saver.failure())));
        return false;
    }
    root->type = Zelk::Core::Msg::Notice;
    s_packageExportLog.info(QObject::tr("Export succeed to '%1'").arg(path));
    exportedPath = path;
    return true;
}

} // namespace Dyx::MDLDataControl
