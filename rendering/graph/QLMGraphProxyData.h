#pragma once
// The state and behaviour of a QLM graph proxy: cook, link and announce one generation.

#include "rendering/graph/QLMGraphProxy.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Zelk::QLMDataControl {
class InvalidationContext;
struct QLMASMDocument;
} // namespace Zelk::QLMDataControl

namespace Dyx::DataRendering {

// The state and behaviour of a QLM graph proxy. An update is a generation: the graph is
// cooked, or its compiled assembly read back, on the main thread, linked on a default-pool
// worker, and the result stored and announced back on the main thread. Main thread only.
class QLMGraphProxy::Data : public QObject
{
    Q_OBJECT

public:
    // Delays of the update timer: the first generation, and the one after a change.
    static constexpr int firstUpdateDelay = 5;
    static constexpr int changeUpdateDelay = 200;

    Data(const QString& url, std::optional<QLMGraphProxy::OutputSize> outputSize);
    ~Data() override;

    // The live graph of the controller, or an empty handle.
    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> graph() const;
    Zelk::QLMDataControl::GraphSelection graphSelection() const;
    // The assembly document the graph came with, or null.
    std::shared_ptr<Zelk::QLMDataControl::QLMASMDocument> getCompiledGraph() const;
    bool hasCompiledGraph() const { return getCompiledGraph() != nullptr; }

    // One generation; pending stays 1 until its link is delivered, unless there is nothing to link.
    void generateGraphLinkedData();
    // The linked graph, held weakly from now on; empty when it is gone.
    [[nodiscard]] LinkedBuffer takeLinked();
    // Schedules a generation for a linked graph that was taken and let go; false when none is coming.
    [[nodiscard]] bool requestLinked();
    CookedGraph cook() const;
    CookedGraph readCompiledGraph() const;
    // Rebuilds both output maps from the controller's output list and the cooked outputs.
    void refreshOutputIndexes();
    // Starts the update timer unless one is pending: a burst of requests gives one update.
    void scheduleUpdate(int delay);
    void cancelUpdate();

    const QString url;
    // The output size the graph is cooked at; none: the cooker's default.
    const std::optional<QLMGraphProxy::OutputSize> outputSize;
    QPointer<Zelk::QLMDataControl::CompGraphController> graphController;
    std::vector<CookedGraphInput> inputs;
    std::map<std::string, std::set<std::string>> cookTimeInputs;
    std::vector<CookedGraphOutput> outputs;
    std::vector<QString> cookErrors;
    // The linked graph until a render takes it; taken, only while a render holds it.
    LinkedBuffer linkedBuffer;
    std::weak_ptr<std::uint8_t> takenBuffer;
    std::uint64_t takenSize = 0;
    bool linkFailed = false;
    QList<boost::signals2::connection> connections;
    int timerId = 0;
    QMap<unsigned int, int> outputIndexByUid;
    std::vector<int> outputUids;
    int pending = 0;
    bool compiled = false;
    boost::signals2::connection attributesConnection;
    // Counts generations; a link delivered for an older one than the last is dropped.
    std::uint64_t generation = 0;
    // Counts the generations started for a change (or the first), not for a request.
    std::uint64_t contentGeneration = 0;
    // The next generation is one requestLinked started: the graph has not changed.
    bool relinking = false;

signals:
    void signalLinkedDataGenerated();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void onAttributesChanged();
    void onOutputAdded(unsigned long long position);
    void onOutputRemoved(unsigned long long position);
    void onGraphInvalidated(const Zelk::QLMDataControl::InvalidationContext& context);
    // Links on a default-pool worker and delivers on the main thread.
    void launchLink(std::string binary);
    void storeLinked(std::uint64_t launched, LinkedBuffer buffer);
};

} // namespace Dyx::DataRendering
