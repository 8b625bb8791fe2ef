/*
 * Cooks a graph, or chosen nodes of it, into one file and, on request, writes a description to
 * another. cookGraph collects the outputs, sets the options, cooks and saves the assembly first;
 * the cooker it gets back then writes the description. The helpers report failure through their
 * return values, and cookGraph turns the first failure into one line on stderr and exit code 1.
 * Files written before a failure stay in place.
 */
#include "GraphCook.h"

#include "cooker/CookContext.h"
#include "cooker/GraphCooker.h"
#include "cooker/OutList.h"
#include "core/log/LogToConsoleDelegate.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "rendering/graph/CookOutputs.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <iostream>
#include <sstream>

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

// Written whole or not at all.
bool saveFile(const QString& path, const char* data, std::uint64_t size)
{
    QSaveFile file(path);
    // A short write fails the size test and skips commit; QSaveFile then discards what it wrote
    // and leaves an old file at the path untouched.
    return file.open(QIODevice::WriteOnly) && file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size)
        && file.commit();
}

// The description and its external files beside it; an error line when a file cannot be written.
std::optional<QString> writeDescription(Zelk::Cooker::GraphCooker& cooker, std::uint32_t contentId, const QString& path)
{
    std::ostringstream text;
    const Zelk::Cooker::Detail::ExternalFiles files = cooker.writeDescription(text, contentId);
    const std::string description = text.str();
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!QDir().mkpath(folder.path()) || !saveFile(path, description.data(), description.size()))
        return QStringLiteral("cannot write %1").arg(path);
    for (const auto& file : files) {
        const QString target = folder.filePath(QString::fromStdString(file->path));
        const QString relative = folder.relativeFilePath(target);
        // An external path may climb out of the folder: ../a.bin gives a relative path that starts
        // with .. and is refused before its folder or file is created.
        if (relative.startsWith(QStringLiteral("..")) || QDir::isAbsolutePath(relative))
            return QStringLiteral("external file outside the description's folder: %1").arg(QString::fromStdString(file->path));
        // A file without data is reported in the same way as one that cannot be written.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !file->data()
            || !saveFile(target, file->data(), file->size()))
            return QStringLiteral("cannot write %1").arg(target);
    }
    return std::nullopt;
}

} // namespace

int cookGraph(Zelk::QLMData::Content::Graph& graph, const CookRequest& request)
{
    Zelk::Cooker::OutList outputs;
    // An empty node list means the whole graph.
    if (request.nodes.isEmpty())
        outputs.addGraph(&graph);
    for (const std::uint32_t uid : request.nodes) {
        Zelk::QLMData::Content::CompNode* node = findNode(graph, uid);
        // One unknown uid ends the run before anything is cooked or written.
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
        mode |= Zelk::Cooker::CookContext::OptionDeterministic;
    if (request.carryPngFiles)
        mode |= Zelk::Cooker::CookContext::OptionCarryPngFiles;
    // The cooker's diagnostics go to standard output as they are logged.
    const Zelk::Core::Log::ScopedPushLogDelegate console(
        QSharedPointer<Zelk::Core::Log::AbstractDelegate>(new Zelk::Core::Log::LogToConsoleDelegate));
    // console keeps its delegate pushed until the function returns, so messages logged while the
    // description is written are shown too.
    const Dyx::DataRendering::CookResult result =
        Dyx::DataRendering::cookOutputs(outputs, &outputs.suppliedOutputs(), options, {}, mode);
    // The description needs the cooker later, so a result without one counts as failed, as does an
    // empty assembly.
    if (!result.cooker || result.assembly.empty())
        return fail(QStringLiteral("cook failed"));
    if (!saveFile(request.outputFile, result.assembly.data(), result.assembly.size()))
        return fail(QStringLiteral("cannot write %1").arg(request.outputFile));
    if (!request.describeFile.isEmpty())
        if (const std::optional<QString> error = writeDescription(*result.cooker, result.contentId, request.describeFile))
            return fail(*error);
    return 0;
}

} // namespace VornikGraph
