/*
 * Cooks a whole live graph into the assembly and the input and output records that the proxy
 * stores and links from. cookProxiedGraph drives the rest: it builds the options, in which the
 * user's size limit is read anew for every cook, runs the cooker under a progress text, and then
 * copies the cooker's descriptions into plain records. Failure is told by an empty binary, with
 * the diagnostics kept in errors.
 */
#include "rendering/graph/QLMGraphProxyCook.h"

#include "cooker/GraphCooker.h"
#include "cooker/writers/AssemblyQueries.h"
#include "core/settings/ApplicationSettings.h"
#include "core/log/Log.h"
#include "package/content/graphs/Graph.h"
#include "rendering/graph/MainThreadProgressTask.h"

#include <QCoreApplication>

namespace Dyx::DataRendering {

std::optional<int> readCookSizeLimit()
{
    const QSharedPointer<Zelk::Core::ISettings> preferences =
        Zelk::Core::ApplicationSettings::instance().getUserPreferences();
    const QString key = QLatin1String(CookSizeLimitPreference);
    if (!preferences || !preferences->contains(key))
        return std::nullopt;
    const QVariant value = preferences->value(key, QVariant());
    bool ok = false;
    // Text that reads as an unsigned number is accepted, so "11" gives 11, while "abc" clears ok
    // and takes the branch below.
    const unsigned int limit = value.toUInt(&ok);
    if (!ok) {
        // A limit of 0 would cook every output at one pixel: a mistyped preference is ignored.
        static const Zelk::Core::Log::ChannelLogger logger("Cooker");
        logger.warning(QStringLiteral("Ignoring the preference %1 = '%2': not a size limit")
                           .arg(key, value.toString()));
        return std::nullopt;
    }
    return int(limit);
}

CookOptions proxyCookOptions()
{
    CookOptions options;
    options.sizeLimit = readCookSizeLimit();
    options.exposedParameters = std::set<std::string>{"outputsize", "randomseed", "pixelsize"};
    return options;
}

std::vector<CookedGraphInput> collectCookedInputs(const Zelk::Cooker::GraphCooker& cooker)
{
    QList<Zelk::Cooker::Detail::InputDescription> descriptions;
    cooker.getInputDescriptions(descriptions, {});
    std::vector<CookedGraphInput> inputs;
    inputs.reserve(std::size_t(descriptions.size()));
    // Order is kept: position 0 here is what getInput(0) of the proxy returns.
    for (const auto& description : descriptions)
        inputs.push_back({QString::fromStdString(description.identifier), description.uid, description.graphUrl});
    return inputs;
}

std::vector<CookedGraphOutput> collectCookedOutputs(const Zelk::Cooker::GraphCooker& cooker)
{
    QList<Zelk::Cooker::Detail::OutputDescription> descriptions;
    cooker.getOutputDescriptions(descriptions);
    std::vector<CookedGraphOutput> outputs;
    outputs.reserve(std::size_t(descriptions.size()));
    // These records follow the cooker's order, which need not be that of the graph's output list;
    // refreshOutputIndexes matches the two by identifier.
    for (const auto& description : descriptions) {
        CookedGraphOutput output;
        output.identifier = description.identifier;
        output.uid = description.uid;
        output.pkgUrl = description.graphUrl;
        output.format = int(description.format);
        output.width = int(description.width);
        output.height = int(description.height);
        output.mipmaps = int(description.mipmaps);
        output.dynamicSize = description.dynamicSize;
        outputs.push_back(std::move(output));
    }
    return outputs;
}

CookedGraph cookProxiedGraph(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>& graph,
                             std::optional<std::pair<int, int>> outputSize)
{
    CookedGraph cooked;
    if (!graph || !graph->isInDataTree())
        return cooked;
    CookOptions options = proxyCookOptions();
    // The pair holds log2 values: (10, 9) asks for 1024 by 512 pixels. Without it the cooker's
    // default size stands.
    if (outputSize)
        options.outputSize = QSize(outputSize->first, outputSize->second);
    Zelk::Cooker::OutList outputs;
    outputs.addGraph(graph.get());
    CookResult result;
    {
        // The inner block ends the progress task as soon as the cook returns. onStage holds the
        // task by reference, so options must not serve another cook after that block.
        MainThreadProgressTask progress(QCoreApplication::translate("QLMGraphProxy::Data", "Cooking..."), 0.05f);
        options.onStage = [&progress](int done, int total) { progress.setProgress(done, total); };
        result = cookOutputs(outputs, &outputs.suppliedOutputs(), options, {});
    }
    // Copied before the failure check, so that a failed cook still brings its diagnostics to
    // getCookErrors.
    cooked.errors.assign(result.errors.begin(), result.errors.end());
    // A failed cook has nothing to link, and no outputs to bind.
    if (!result.cooker || result.assembly.empty())
        return cooked;
    cooked.inputs = collectCookedInputs(*result.cooker);
    cooked.cookTimeInputs = result.cooker->getCookTimeInputs();
    cooked.outputs = collectCookedOutputs(*result.cooker);
    cooked.binary = std::move(result.assembly);
    return cooked;
}

} // namespace Dyx::DataRendering
