/*
 * Turns the path given with --qlm-graph-url into the controller of an MDL graph and, for actions
 * that need it, into the evaluated material of the graph's root node. The path is read before a
 * package is open, so it is matched only later, against each live package. forEachRootMaterial
 * runs on top of forEachMDLGraph, which looks the graph up with findMDLGraph; evaluateRootMaterial
 * then supplies what the callback receives. A failed lookup or evaluation is logged where it
 * happens and comes back as a null, so the loops only keep count of success.
 */
#include "app/QLMGraphAction.h"

#include "app/AppLog.h"
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/checks/MDLGraphEvaluationCheck.h"
#include "control/mdl/checks/MDLGraphReadCheck.h"
#include "control/mdl/checks/MDLValueRoot.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluatorComponent.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "package/content/graphs/Graph.h"

#include <QCommandLineParser>
#include <QObject>

namespace Vornik {

namespace {

// The paths --qlm-graph-url takes for the package's MDL graphs, the first 20 of them.
QString describeMDLGraphs(const Zelk::QLMDataControl::PackageDependencyRef::PackageBox& package)
{
    using Dyx::MDLDataControl::MDLExporter;
    constexpr std::size_t shown = 20;
    const std::vector<MDLExporter::GraphBox> graphs = MDLExporter::collectMDLGraphs(package);
    if (graphs.empty())
        return QStringLiteral("the package holds no MDL graph");
    QStringList paths;
    for (std::size_t i = 0; i < graphs.size() && i < shown; ++i)
        paths << QStringLiteral("'%1'").arg(QString::fromStdString(MDLExporter::getObjectPath(MDLExporter::ObjectBox(graphs[i].get()))));
    QString text = QStringLiteral("the package's MDL graphs are %1").arg(paths.join(QStringLiteral(", ")));
    // With 23 graphs the text lists 20 paths and ends in " and 3 more"; with exactly 20 it has no
    // such ending.
    if (graphs.size() > shown)
        text += QStringLiteral(" and %1 more").arg(graphs.size() - shown);
    return text;
}

} // namespace

QLMGraphAction::QLMGraphAction(const char* graphUrlDescription)
    : graphUrlDescription(graphUrlDescription)
{
}

void QLMGraphAction::logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent)
{
    channel.info(indent + QStringLiteral("QLM Graph Relative Path: %1").arg(graphUrl));
}

// Has to run before readOptions, which dereferences the option made here; QLMAction::parseArgs
// keeps that order.
void QLMGraphAction::addOptions(QCommandLineParser& parser)
{
    graphUrlOption = std::make_unique<QCommandLineOption>(QStringList{QStringLiteral("qlm-graph-url")},
                                                          QObject::tr(graphUrlDescription), QObject::tr("path"),
                                                          QString());
    parser.addOption(*graphUrlOption);
}

int QLMGraphAction::readOptions(const QCommandLineParser& parser)
{
    // An option left out and one given an empty value both read as an empty string here, so only
    // isSet can tell them apart.
    graphUrl = parser.value(*graphUrlOption);
    // An empty path is answered once the package is read, with the paths it holds.
    if (!parser.isSet(*graphUrlOption)) {
        appLog.error(QStringLiteral("Missing option --qlm-graph-url: the path of the MDL graph inside the package"));
        return InvalidOption;
    }
    return Ready;
}

// Builds the graph's URL from the package's own, resolves it among the open packages and asks for
// the controller of what it finds. Each way to fail logs one error and returns null; a manager
// that is not registered counts as a graph not found.
Dyx::MDLDataControl::MDLGraphController* QLMGraphAction::findMDLGraph(
    const Zelk::QLMDataControl::PackageDependencyRef& package, const Zelk::Core::Log::ChannelLogger& channel) const
{
    using Zelk::QLMDataControl::PkgUrl;
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    // The graph's path goes between the package's URL and its query ("?dependency=<id>").
    const QString packageUrl = PkgUrl::fromObject(package.package.get());
    // The copy loses its dependency part, and the length left marks where that part began in the
    // original: "X?dependency=7" is cut to "X", the tail is "?dependency=7", and the path "/g"
    // gives "X/g?dependency=7". This holds only while removeDependency cuts from the end.
    QString url = packageUrl;
    PkgUrl::removeDependency(url);
    const QString tail = packageUrl.mid(url.size());
    url += graphUrl + tail;
    // Joined with an empty path, the URL would be that of the package itself, so the user gets the
    // list of graphs instead of a failed lookup.
    if (graphUrl.isEmpty()) {
        channel.error(QStringLiteral("Option '--qlm-graph-url' is given an empty path: %1").arg(describeMDLGraphs(package.package)));
        return nullptr;
    }
    const auto found = manager ? PkgUrl::resolve(manager->getPackagesList(), url) : PkgUrl::ObjectBox();
    auto* graph = dynamic_cast<Dyx::MDLData::Content::MDLGraph*>(found.get());
    if (!graph) {
        // Only the wording depends on this second cast: it tells a path to the wrong kind of graph
        // from one that names nothing. A null result passes through both casts as null.
        const bool compositing = dynamic_cast<const Zelk::QLMData::Content::Graph*>(found.get()) != nullptr;
        channel.error(QStringLiteral("Fail to find MDL Graph from relative path '%1': %2%3")
                          .arg(graphUrl, compositing ? QStringLiteral("it names a compositing graph; ") : QString(),
                               describeMDLGraphs(package.package)));
        return nullptr;
    }
    if (!graph->isInDataTree()) {
        channel.error(QStringLiteral("MDL Graph '%1' is no longer part of its package").arg(graphUrl));
        return nullptr;
    }
    auto* controller = Dyx::MDLDataControl::MDLGraphController::sGetController(
        Dyx::MDLDataControl::MDLGraphController::GraphBox(graph));
    if (!controller)
        channel.error(
            QStringLiteral("MDL Graph '%1' has no controller: its package was not opened for editing").arg(graphUrl));
    return controller;
}

// Fills the result in order, evaluator, instance, material, and returns it as far as it got. The
// material is set only when every step before it succeeded, so a caller needs to test nothing
// else.
QLMGraphAction::EvaluatedRoot QLMGraphAction::evaluateRootMaterial(Dyx::MDLDataControl::MDLGraphController& graph,
                                                                   const Zelk::Core::Log::ChannelLogger& channel) const
{
    using namespace Dyx::MDLDataControl;
    EvaluatedRoot result;
    const auto* root = graph.getRootNodeController();
    if (!root) {
        channel.error(QStringLiteral("No root node defined in MDL Graph '%1'").arg(graphUrl));
        return result;
    }
    // Asked before an evaluator is made, so a graph already known to fail costs no evaluation. The
    // read warnings that follow are logged but do not stop the work.
    if (const std::optional<QString> failure = findMaterialExportFailure(&graph)) {
        channel.error(*failure);
        return result;
    }
    for (const QString& left : findReadWarnings(&graph))
        channel.warning(left);
    result.evaluator
        = MDLGraphNodeEvaluatorComponent::sGetEvaluator(Zelk::Data::NodeInstancePath(root->getData().get()), nullptr);
    if (!result.evaluator) {
        channel.error(QStringLiteral("Fail to create MDL Evaluator from root node of MDL Graph '%1'").arg(graphUrl));
        return result;
    }
    // The failure check and the instance below read the outcome of the evaluation, so they have to
    // come after this wait.
    Dyx::ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(result.evaluator);
    // A material missing a result it needs (a QLM graph that did not render) is not used.
    if (const std::optional<QString> failure = findEvaluatorFailure(result.evaluator)) {
        channel.error(*failure);
        channel.error(QStringLiteral("Export failed"));
        return result;
    }
    result.instance = result.evaluator->getDefinitionInstance(std::string());
    if (!result.instance) {
        channel.error(QStringLiteral("Fail to get MDL definition instance from root node of MDL Graph '%1': %2")
                          .arg(graphUrl, describeValueRoot(&graph)));
        return result;
    }
    result.material = result.instance->getMaterialInstance();
    // No early return is needed here, since the null material already tells the caller. The
    // definition may be null as well, and the message then carries an empty name.
    if (!result.material) {
        const auto definition = result.instance->getDefinition();
        channel.error(QStringLiteral("Fail to instanciate MDL Material from MDL definition '%1' from root node of MDL Graph '%2'")
                          .arg(definition ? QString::fromStdString(definition->getDBName()) : QString(), graphUrl));
    }
    return result;
}

// One graph that fails does not stop the others: if the first of two is used and the second has no
// material, the first stays used and the result is still false. Finding no graph at all is false
// too.
bool QLMGraphAction::forEachRootMaterial(const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages,
                                         const Zelk::Core::Log::ChannelLogger& channel, const RootMaterialUse& use) const
{
    bool failed = false;
    const bool found = forEachMDLGraph(packages, channel, [&](Dyx::MDLDataControl::MDLGraphController& graph,
                                                             const Zelk::QLMDataControl::PackageDependencyRef&) {
        // Kept whole while the material is used.
        const EvaluatedRoot root = evaluateRootMaterial(graph, channel);
        // The callback is not called without a material; its own false counts as a failure like a
        // missing one.
        if (!root.material || !use(graph, root.material))
            failed = true;
    });
    return found && !failed;
}

// The result says only whether some package held the graph. The callback's outcome is not
// returned, which is why forEachRootMaterial collects failures in a variable of its own.
bool QLMGraphAction::forEachMDLGraph(const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages,
                                     const Zelk::Core::Log::ChannelLogger& channel, const GraphUse& use) const
{
    // The path is tried in every package, dependencies included: one that lacks the graph
    // only logs its line.
    bool found = false;
    for (const Zelk::QLMDataControl::PackageDependencyRef& package : packages) {
        // An empty record would leave findMDLGraph without a package to build the URL from.
        if (!isLive(package))
            continue;
        if (Dyx::MDLDataControl::MDLGraphController* graph = findMDLGraph(package, channel)) {
            found = true;
            use(*graph, package);
        }
    }
    return found;
}

} // namespace Vornik
