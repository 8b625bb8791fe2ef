#pragma once
// Stands for one compositing graph of an open package and keeps its linked binary up to date.

#include "rendering/LinkedBuffer.h"
#include "rendering/graph/CookedGraph.h"

#include "data/object/SecuredObject.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Zelk::QLMData::Content {
struct Graph;
}
namespace Zelk::QLMDataControl {
class CompGraphController;
struct GraphSelection;
}

namespace Dyx::DataRendering {

// Stands for one compositing graph of an open package, addressed by its package URL, and
// keeps an engine-ready linked binary of it up to date: the graph is cooked (or its compiled
// assembly read back) on the main thread, linked on the worker pool, and every stored result
// is announced by signalLinkedDataGenerated. Main thread only.
class QLMGraphProxy : public QObject
{
    Q_OBJECT

public:
    // Log2 width and height of the cook's output size.
    using OutputSize = std::pair<int, int>;

    // Null for an empty URL; a proxy also for a URL that resolves to no graph. With an output
    // size the graph is cooked at that size (what its relative sizes follow), else at the
    // cooker's default.
    [[nodiscard]] static std::shared_ptr<QLMGraphProxy> create(const QString& url, std::optional<OutputSize> outputSize = std::nullopt);

    explicit QLMGraphProxy(const QString& url, std::optional<OutputSize> outputSize = std::nullopt);
    ~QLMGraphProxy() override;

    // The graph's controller while it lives; the proxy manager keeps a proxy exactly while
    // this is non-null.
    Zelk::QLMDataControl::CompGraphController* getGraphController() const;
    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> getGraph() const;
    // The graph without nodes, or an empty selection once the graph left the data tree.
    Zelk::QLMDataControl::GraphSelection getGraphSelection() const;

    // Position in the graph's output list of the cooked output with that uid, or -1.
    int getOutputIndex(unsigned int uid) const;
    // The linked graph the proxy holds, or that a render that took it still holds; the proxy keeps it.
    LinkedBuffer getLinkedBuffer() const;
    // The linked graph for a render, which the proxy keeps no longer than the renders that
    // took it hold it (it carries the graph's bitmaps at the render size, and the engine
    // copies it). Empty after a failed link, and once those renders let it go: then
    // requestLinkedData brings it again.
    [[nodiscard]] LinkedBuffer takeLinkedBuffer();
    // True when the last generation linked nothing: no render can run until the graph changes.
    bool linkFailed() const;
    // Links the graph again when its linked graph was taken and let go; true when a new one is
    // coming (pending, then signalLinkedDataGenerated), false when none will (a failed link).
    [[nodiscard]] bool requestLinkedData();
    // Counts the generations a change of the graph started (not those requestLinkedData
    // started): a user that rendered from this one has nothing new to render.
    std::uint64_t getContentGeneration() const;
    // The error-level diagnostics of the last cook, first one first.
    const std::vector<QString>& getCookErrors() const;
    // Per position of the graph's output list: the uid of the cooked output there, 0 for none.
    const std::vector<int>& getOutputUids() const;
    const CookedGraphInput& getInput(int position) const;
    int getInputCount() const;
    // The graph's inputs the last cook made constants of, with the parameters they fixed.
    const std::map<std::string, std::set<std::string>>& getCookTimeInputs() const;
    const CookedGraphOutput& getOutput(int position) const;
    int getOutputCount() const;
    // The graph's physical size; false (references untouched) when it has none.
    bool getPhysicalSize(float& x, float& y, float& z) const;
    int getGraphOutputCount() const;
    // 1 while a generation is scheduled or under way (timer, cook or link), else 0: a waiter
    // that sees 0 knows that no newer linked data is coming.
    int getPending() const;

signals:
    void signalLinkedDataGenerated();

private:
    class Data;
    Data* m_data;
};

} // namespace Dyx::DataRendering
