#pragma once
// The engine's computing time per node of one graph, with total, smallest and largest.

#include <QHash>
#include <QList>
#include <QObject>

namespace Zelk::QLMDataControl {

// The engine's computing time of each node of one graph (keyed by node uid, in the engine's
// unit) with their total, smallest and largest. A graph's controller listener owns one that
// renders merge their figures into; a render accumulates its own with addTime. No lock:
// users serialise their calls.
class GraphProfilingData : public QObject
{
    Q_OBJECT

public:
    GraphProfilingData() = default;

    // Adds to the node's entry (made at 0 first).
    float& addTime(unsigned int uid, float time);
    float& setTime(unsigned int uid, float time);
    // Every entry of other over this one (entries other lacks stay); tells the change once.
    void mergeFrom(const GraphProfilingData& other);
    // 0 without an entry (none is made).
    float getTime(unsigned int uid) const;
    QList<unsigned int> getNodeUids() const { return times.keys(); }
    float getTotalTime();
    // The smallest and the largest figure; 0 when there is none.
    float getMinTime();
    float getMaxTime();
    void invalidateStatistics() { stale = true; }
    void updateStatistics();

Q_SIGNALS:
    void profilingDataChanged();

private:
    QHash<unsigned int, float> times;
    float total = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    bool stale = false;
};

} // namespace Zelk::QLMDataControl
