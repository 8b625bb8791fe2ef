/*
 * Renders a compositing graph once with timing switched on and prints the time of each node,
 * followed by the total, minimum and maximum. profileCommand parses the command line and runs
 * runProfile inside the services. That opens the package, resolves the graph, binds the engine,
 * enables timing and renders, in this order, and then reads the figures from the graph's
 * controller listener. The render is asynchronous and renderOutputs waits for it in a local event
 * loop.
 */
#include "GraphProfile.h"

#include "GraphRender.h"
#include "PackageOpening.h"

#include "app/Services.h"
#include "core/components/ComponentsTable.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/renders/GraphProfilingData.h"
#include "control/qlm/renders/GraphSelection.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "rendering/engine/CurrentBackEnd.h"
// This tool is built without Qt's keyword macros; the render manager's header uses one.
#define signals Q_SIGNALS
#include "rendering/graph/GraphRenderManager.h"
#undef signals
#include "rendering/graph/GraphRenderRequest.h"
#include "rendering/graph/GraphRenderResult.h"
#include "rendering/graph/RenderTiming.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>
#include <iostream>
#include <optional>

using Zelk::QLMData::Content::Graph;

namespace VornikGraph {

namespace {

struct ProfileRequest
{
    QString package;
    QString graph;
    QStringList libraries;
    // Holds pixels, not the log2 numbers of the command line. When unset, the render request keeps
    // its own size.
    std::optional<QSize> size;
};

// Returns the error text, or nullopt when the request is filled in.
std::optional<QString> readRequest(const QStringList& arguments, ProfileRequest& request)
{
    QStringList positional;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        // Takes the next argument and moves index past it, so the loop does not see the value as
        // an option or positional. At the end of the line it gives a null string: a missing graph
        // then ends in the usage text and a missing size number in the size error.
        const auto value = [&]() { return index + 1 < arguments.size() ? arguments.at(++index) : QString(); };
        if (argument == QLatin1String("--graph"))
            request.graph = value();
        else if (argument == QLatin1String("--qlm-library"))
            request.libraries.append(value());
        else if (argument == QLatin1String("--size")) {
            bool okWidth = false;
            bool okHeight = false;
            // Separate statements fix the order of the two value() calls, width before height.
            const int width = value().toInt(&okWidth);
            const int height = value().toInt(&okHeight);
            if (!okWidth || !okHeight || width < 0 || height < 0 || width > 13 || height > 13)
                return QStringLiteral("--size takes two numbers from 0 to 13 (log2 of width and height)");
            // "--size 9 10" gives 512 by 1024 pixels; the limits 0 and 13 give 1 and 8192.
            request.size = QSize(1 << width, 1 << height);
        } else if (argument.startsWith(QLatin1String("--")))
            return QStringLiteral("unknown option %1").arg(argument);
        else
            positional.append(argument);
    }
    // The command word itself counts as a positional, hence two with the package.
    if (positional.size() != 2 || positional.at(0) != QLatin1String("profile") || request.graph.isEmpty())
        return QStringLiteral("usage: vornik-graph profile PACKAGE --graph PATH [--size W H] [--qlm-library FOLDER]...");
    request.package = positional.at(1);
    return std::nullopt;
}

// One render of the graph's output nodes; false when it failed or delivered nothing.
bool renderOutputs(Graph& graph, const std::optional<QSize>& size)
{
    const auto manager = Zelk::Core::ComponentsTable::get<Dyx::DataRendering::GraphRenderManager>();
    if (!manager)
        return false;
    std::vector<Zelk::Data::NodeInstancePath> nodes;
    // The request names every entry of compNodes; an empty graph returns false before anything is
    // queued.
    for (std::size_t index = 0; index < graph.compNodes.size(); ++index) {
        Zelk::QLMData::Content::CompNode* node = graph.compNodes.itemAt(index);
        nodes.emplace_back(node);
    }
    if (nodes.empty())
        return false;
    const auto request = QSharedPointer<Dyx::DataRendering::GraphRenderRequest>::create(
        Zelk::QLMDataControl::GraphSelection(Zelk::Data::DataPointerBox<Graph>(&graph), {}), nodes, 1, 1,
        Dyx::DataRendering::EngineInputTable());
    if (size)
        request->size = *size;
    bool delivered = false;
    QEventLoop loop;
    // The lambda refers to locals of this function, so the connection has to be cut before
    // returning, on the refused path as well as after the loop.
    const QMetaObject::Connection finished = QObject::connect(
        manager.data(), &Dyx::DataRendering::GraphRenderManager::renderFinished,
        [&](const QSharedPointer<Dyx::DataRendering::GraphRenderResult>& result) {
            // The signal belongs to the manager and may report other requests; comparing the
            // pointer keeps the loop waiting for this one.
            if (result && result->request == request) {
                delivered = !result->outputs.isEmpty();
                loop.quit();
            }
        });
    // A refused request must not reach loop.exec(), which waits for a result of that request.
    if (!manager->addRequest(request)) {
        QObject::disconnect(finished);
        return false;
    }
    loop.exec();
    QObject::disconnect(finished);
    return delivered;
}

int runProfile(const ProfileRequest& request)
{
    const QString file = QFileInfo(request.package).absoluteFilePath();
    Zelk::QLMData::Content::Package* package = openPackage(request.package, request.libraries);
    if (!package)
        return 1;
    // A path that resolves to nothing and one that names another kind of object both give null
    // here and share one message.
    auto* graph = dynamic_cast<Graph*>(
        Zelk::QLMDataControl::PkgUrl::resolve(package, Zelk::QLMDataControl::PkgUrl::prefix() + request.graph).get());
    if (!graph)
        return toolFail(QStringLiteral("not a compositing graph: %1").arg(request.graph));
    const QString engine = engineFile(QString());
    QString reason;
    // The engine has to be bound before the render; reason is added to the message when it was
    // filled.
    if (engine.isEmpty() || !Dyx::Engine::DynLoad::bindBackEnd(engine, &reason))
        return toolFail(QStringLiteral("cannot start the engine %1%2")
                            .arg(engine, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    // Timings for this run only; the stored setting stays as it is.
    Dyx::DataRendering::timingInfoMode() = 1;
    if (!renderOutputs(*graph, request.size))
        return toolFail(QStringLiteral("the render of %1 failed").arg(request.graph));
    auto* listener = Zelk::QLMDataControl::GraphControllerListener::sGetListener(
        Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(graph));
    Zelk::QLMDataControl::GraphProfilingData& figures = listener->getProfilingData();
    QList<unsigned int> uids = figures.getNodeUids();
    // Sorting by uid makes the node lines of two runs easy to compare.
    std::sort(uids.begin(), uids.end());
    // Nine significant digits are enough to restore any float exactly: 0.1f prints as 0.100000001.
    const auto number = [](float value) { return QString::number(double(value), 'g', 9).toStdString(); };
    for (const unsigned int uid : uids)
        std::cout << "node " << uid << ' ' << number(figures.getTime(uid)) << '\n';
    std::cout << "total " << number(figures.getTotalTime()) << " min " << number(figures.getMinTime()) << " max "
              << number(figures.getMaxTime()) << '\n';
    return 0;
}

} // namespace

int profileCommand(const QStringList& arguments)
{
    ProfileRequest request;
    if (const std::optional<QString> error = readRequest(arguments, request))
        return toolFail(*error);
    // A bad command line has already returned by now, so the services are not started for it. The
    // reference to request stays valid because the call returns before the function ends.
    return runWithServices([&request] { return runProfile(request); });
}

} // namespace VornikGraph
