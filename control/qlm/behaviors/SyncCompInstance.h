/*
 * Declares a listener on an instance's path that owns further listeners on the graph found there.
 * One record per graph output and input caches what the node was last matched to, so that a later
 * change or removal can be told from the cache. attach must come first, as it sets the instance
 * and node that all repairs work on.
 */
#pragma once
// The behaviour that keeps a graph-instance node in step with the graph it instances.

#include "data/listener/Listener.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"

#include <QString>

#include <list>
#include <memory>
#include <string>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl::Behavior {

// Keeps a graph-instance node in step with the graph it instances: outputs and their
// bridgings follow the graph's outputs, and a removed graph input takes the node's
// connection or the instance's parameter for it. Repairs join the modification that
// changed the graph.
class SyncCompInstance : public Data::ListenerBridge<1, 2>
{
public:
    using Target = QLMData::Content::CompInstance;

    // Listens to one graph output and remembers its last known state, against which a change is
    // measured.
    struct SyncGraphOutput : Data::ListenerBridge<1, 1>
    {
        SyncGraphOutput();
        void onOutputChanged(const Data::DataMessage& message);
        void replaceClashingOutput(QLMData::Content::OutputBridging& bridging, Data::ModificationContext& context);

        // The name under which the instance's bridging is found.
        std::string identifier;
        unsigned int channels = 0;
        // The uid of the node output and of its bridging; 0 while the node has no output for this
        // graph output.
        unsigned int uid = 0;
        Data::DataPointerBox<QLMData::Content::CompNode> node;
    };

    // Listens to one graph input. Its copies are what remains to go by when the input is removed.
    struct SyncParamInput : Data::ListenerBridge<1, 1>
    {
        SyncParamInput();
        void onInputChanged(const Data::DataMessage& message);

        std::string identifier;
        // True when the node feeds the input by a connection, false when the instance holds a
        // parameter for it.
        bool connectable = false;
    };

    static bool isSyncTarget(const Data::BaseObject& object);
    static bool isApplicable(const Data::BaseObject& object) { return isSyncTarget(object); }
    static Data::DataPointerBox<QLMData::Content::Graph> getGraphFromUrl(Data::BaseObject* root, const QString& url);

    SyncCompInstance();
    ~SyncCompInstance() override;

    void attach(Target& instance, Data::ModificationContext* context = nullptr);
    // Drops all records and builds them anew; null only drops them.
    void synchronize(Target* instance);

    // Null while the path leads to no graph.
    const Data::DataPointerBox<QLMData::Content::Graph>& getGraph() const { return graph; }
    const std::list<SyncGraphOutput*>& getOutputRecords() const { return outputRecords; }
    const std::list<SyncParamInput*>& getInputRecords() const { return inputRecords; }

private:
    void onPathChanged(const Data::DataMessage& message);
    void onGraphOutputsChanged(const Data::DataMessage& message);
    void onGraphInputsChanged(const Data::DataMessage& message);
    SyncGraphOutput* createOutputRecord(QLMData::Content::GraphOutput& output, Data::ModificationContext* context);
    void destroyOutputRecord(SyncGraphOutput* record, Data::ModificationContext* context);
    void moveOutputRecord(SyncGraphOutput* record, int from, int to, Data::ModificationContext* context);
    SyncParamInput* createInputRecord(QLMData::Content::ParamInput& input);
    void destroyInputRecord(SyncParamInput* record, Data::ModificationContext* context);
    // Call only with node and instance set.
    bool addNodeOutput(Data::ModificationContext& context, const std::string& identifier, unsigned int channels,
                       std::size_t index);
    bool removeNodeOutput(Data::ModificationContext& context, const std::string& identifier);
    void clear();

    // Made anew at each synchronize and empty while there is no graph.
    std::unique_ptr<Data::ListenerBridge<1, 153>> outputsListener;
    std::unique_ptr<Data::ListenerBridge<1, 153>> inputsListener;
    Data::DataPointerBox<QLMData::Content::CompNode> node;
    Data::DataPointerBox<Target> instance;
    Data::DataPointerBox<QLMData::Content::Graph> graph;
    // Owned by this object and deleted in clear or by the destroy methods.
    std::list<SyncGraphOutput*> outputRecords;
    std::list<SyncParamInput*> inputRecords;
};

} // namespace Zelk::QLMDataControl::Behavior
