#include "GraphCook.h"

#include "cooker/Context.h"
#include "cooker/OutList.h"
#include "core/LogToConsoleDelegate.h"
#include "qlm/content/CompNode.h"
#include "qlm/content/Graph.h"
#include "rendering/graph/CookOutputs.h"

#include <QSaveFile>

#include <iostream>

namespace VornikGraph {

namespace {

int fail(const QString& line)
{
    std::cerr << "vornik-graph: " << line.toStdString() << '\n';
    return 1;
}

Zelk::QLMData::Content::CompNode* findNode(const Zelk::QLMData::Content::Graph& graph, std::uint32_t uid)
{
    for (std::size_t index = 0; index < graph.compNodes.size(); ++index) {
        Zelk::QLMData::Content::CompNode* node = graph.compNodes.itemAt(index);
        if (node->uid.value() == uid)
            return node;
    }
    return nullptr;
}

} // namespace

int cookGraph(Zelk::QLMData::Content::Graph& graph, const CookRequest& request)
{
    Zelk::Cooker::OutList outputs;
    if (request.nodes.isEmpty())
        outputs.addGraph(&graph);
    for (const std::uint32_t uid : request.nodes) {
        Zelk::QLMData::Content::CompNode* node = findNode(graph, uid);
        if (!node)
            return fail(QStringLiteral("no node %1 in the graph").arg(uid));
        outputs.addNode(Zelk::Data::NodeInstancePath(node), true);
    }
    Dyx::DataRendering::CookOptions options;
    if (request.size)
        options.outputSize = QSize(request.size->first, request.size->second);
    options.sizeLimit = request.sizeLimit;
    int mode = 3;
    if (request.deterministic)
        mode |= Zelk::Cooker::Context::OptionDeterministic;
    // The cooker's diagnostics go to standard output as they are logged.
    const Zelk::Core::Log::ScopedPushLogDelegate console(
        QSharedPointer<Zelk::Core::Log::AbstractDelegate>(new Zelk::Core::Log::LogToConsoleDelegate));
    const Dyx::DataRendering::CookResult result =
        Dyx::DataRendering::cookOutputs(outputs, &outputs.suppliedOutputs(), options, {}, mode);
    if (!result.cooker || result.assembly.empty())
        return fail(QStringLiteral("cook failed"));
    // Written whole or not at all.
    QSaveFile file(request.outputFile);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(result.assembly.data(), static_cast<qint64>(result.assembly.size()))
               != static_cast<qint64>(result.assembly.size())
        || !file.commit())
        return fail(QStringLiteral("cannot write %1").arg(request.outputFile));
    return 0;
}

} // namespace VornikGraph
