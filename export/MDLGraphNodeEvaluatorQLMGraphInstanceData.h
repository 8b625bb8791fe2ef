#pragma once
// The state of a QLM graph instance evaluator between renders and the watches that start the next.

#include "rendering/EngineEvents.h"
#include "rendering/concurrency/Future.h"
#include "rendering/concurrency/StopToken.h"

#include <boost/signals2/connection.hpp>

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Dyx::DataRendering {
class QLMGraphProxy;
}
namespace Zelk::QLMDataControl {
class CompGraphController;
class OutputController;
class UsageController;
} // namespace Zelk::QLMDataControl

namespace Dyx::MDLDataEvaluation {

class MDLGraphNodeEvaluatorQLMGraphInstance;
class QLMGraphInstanceNodeParameterController;
class QLMGraphOutputData;

// The state of a QLM graph instance evaluator between renders: the shared proxy of the
// instanced graph, one record per output connector (the graph output its bridging names) from
// the last render, the render in flight and the coalescing timer, and the watches that decide
// when to render again (proxy relinked, QLM parameters edited, an output connector gaining its
// first or losing its last link) or only to update the texture calls (node parameters, usage
// colour spaces).
// Main thread only; the render itself runs on the engine component's render thread.
class MDLGraphNodeEvaluatorQLMGraphInstanceData : public QObject
{
    Q_OBJECT

public:
    using RenderResult = std::vector<DataRendering::EngineEvents::OutputCompleted>;

    explicit MDLGraphNodeEvaluatorQLMGraphInstanceData(MDLGraphNodeEvaluatorQLMGraphInstance* evaluator);
    ~MDLGraphNodeEvaluatorQLMGraphInstanceData() override;

    // A scheduled render, a proxy generating its linked graph, or a render not yet delivered.
    bool isBusy() const;
    // Why an output that the node's links need has no record; none when none is missing.
    [[nodiscard]] std::optional<QString> getFailureCause() const;

    // Stops the render in flight and posts a new one of the linked outputs; silently none
    // without proxy, engine component, linked graph or live node.
    void renderOutputs();
    // Renders once, 100 ms after the first of a burst of changes.
    void scheduleRender();

    const std::string& getUrl() const { return url; }
    // The shared proxy of the graph; null before the node has one.
    const DataRendering::QLMGraphProxy* getProxy() const { return proxy.get(); }
    const std::vector<std::shared_ptr<QLMGraphOutputData>>& getOutputs() const { return outputs; }
    // Renders whose results were taken in, superseded and failed ones aside.
    int getDeliveredRenderCount() const { return deliveredRenders; }

signals:
    // The records were rebuilt, or the node's texture parameters applied to them again.
    void signalIRayTextureChanged();
    // The gamma of that output's texture changed.
    void signalOutputGammaChanged(int outputIndex);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    using Connection = boost::signals2::scoped_connection;

    void createParameterController();
    // Takes the shared proxy of the URL at the node's output size, leaving the one held before.
    void useProxy();
    void onCommonParametersChanged();
    void connectOutputConnectors();
    void onOutputConnectorLinked(const std::string& identifier);
    void onOutputConnectorUnlinked(const std::string& identifier);
    void onNodeParametersChanged();
    void trackGraphOutputs(Zelk::QLMDataControl::CompGraphController* graph);
    void trackOutput(Zelk::QLMDataControl::OutputController* output);
    void untrackOutput(Zelk::QLMDataControl::OutputController* output);
    void onGraphOutputAdded(Zelk::QLMDataControl::CompGraphController* graph, std::uint64_t index);
    void onGraphOutputRemoved(Zelk::QLMDataControl::CompGraphController* graph, std::uint64_t index);
    void trackUsage(const Zelk::QLMDataControl::OutputController* output, Zelk::QLMDataControl::UsageController* usage);
    void untrackUsage(Zelk::QLMDataControl::UsageController* usage);
    void onUsageChanged(const Zelk::QLMDataControl::OutputController* output,
                        const Zelk::QLMDataControl::UsageController* usage);
    // Renders a generation of new content, or the one this node asked for.
    void onLinkedDataGenerated();
    void onRenderFinished(std::uint64_t serial, const zentask::v1::future<RenderResult>& result);
    void onOutputsRendered(const RenderResult& events);
    void applyNodeParameters();

    MDLGraphNodeEvaluatorQLMGraphInstance* evaluator;
    std::string url;
    std::shared_ptr<DataRendering::QLMGraphProxy> proxy;
    // The output size the proxy cooks at (the node's "$outputsize"); none: the default.
    std::optional<std::pair<int, int>> proxySize;
    std::vector<std::shared_ptr<QLMGraphOutputData>> outputs;
    Concurrency::stop_source stopSource;
    zentask::v1::future<RenderResult> pendingRender;
    // Numbers the render requests: only the latest one's result is taken in.
    std::uint64_t renderSerial = 0;
    // The proxy's content generation the latest render took, and whether this node waits for
    // a linked graph it asked the proxy for again (renders let it go once the engine has it).
    std::uint64_t renderedContent = 0;
    bool awaitingLink = false;
    // What made the latest render fail; empty after a delivered one. A render that found no
    // memory fails the action asking for the cause with std::bad_alloc.
    QString renderFailure;
    bool renderOutOfMemory = false;
    int deliveredRenders = 0;
    std::shared_ptr<QLMGraphInstanceNodeParameterController> parameterController;
    int renderTimerId = 0;
    std::array<float, 3> physicalSize{1.0f, 1.0f, 1.0f};
    // Watches of the instanced graph and of the node's output connectors.
    std::vector<Connection> connections;
    std::unordered_multimap<const Zelk::QLMDataControl::UsageController*, Connection> usageConnections;
    std::unordered_multimap<const Zelk::QLMDataControl::OutputController*, Connection> outputConnections;
};

} // namespace Dyx::MDLDataEvaluation
