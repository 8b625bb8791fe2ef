#pragma once
// Keeps a QLM-graph instance's parameters and bridgings in step with its graph.

#include "data/listener/Listener.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Zelk::Data {
class BaseObject;
class ModificationContext;
} // namespace Zelk::Data

namespace Zelk::QLMData::Content {
struct Graph;
struct ParamInput;
} // namespace Zelk::QLMData::Content

namespace Dyx::MDLData::Content {
struct MDLGraphNodeImplementationQLMInstance;
struct MDLParameter;
} // namespace Dyx::MDLData::Content

namespace Dyx::MDLDataControl {

// The parameters of a QLM-graph instance and how the instance follows its graph.
// While it lives, an instance of this class keeps the instance in step with its graph: each
// value input has its QLM parameter, each connectable input its input bridging ("$<n>"),
// each output its output bridging, all in the graph's order. An input or output added gets
// its entry, a renamed one renames it, a retyped value input re-holds its parameter, a
// parameter still marked default takes a changed default, a removed input or output takes
// its entry along with the links of the MDL graph that used it. An input switched between
// value and connectable keeps what it had and gets nothing new; all
// inside the modification that changed the graph (one undo step with it). Undo and redo
// restore the instance themselves and are only followed; nothing is written outside a
// running modification. A graph that is deleted leaves the instance as it was.
class SyncMDLQlmInstance
{
public:
    SyncMDLQlmInstance(MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance,
                       Zelk::QLMData::Content::Graph& graph);
    ~SyncMDLQlmInstance();
    SyncMDLQlmInstance(const SyncMDLQlmInstance&) = delete;
    SyncMDLQlmInstance& operator=(const SyncMDLQlmInstance&) = delete;

    // "$tiling", "$directx_normal", "$use_physical_size", "$uvw", "$normal_mapping_path", each
    // added when the parameter list lacks that name (without context: no history). Nothing for
    // an object that is no QLM-graph instance.
    static bool addCommonParameters(Zelk::Data::BaseObject* object, Zelk::Data::ModificationContext* context);
    // Appends the parameter of a value input: its default's holder, else its type's (exact
    // flags: bool, int 1-4, float 1-4, string), marked as holding the default; false, nothing
    // added, for any other type.
    static bool addQlmParameter(MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance,
                                Zelk::Data::ModificationContext& context, const Zelk::QLMData::Content::ParamInput& input);
    // The name follows the input's identifier; the holder is replaced when the default's kind
    // asks for another holder class.
    static bool updateParameterFromInput(MDLData::Content::MDLParameter& parameter, Zelk::Data::ModificationContext& context,
                                         const Zelk::QLMData::Content::ParamInput& input);
    static bool hasParameter(const MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance, const std::string& name);
    static bool isQlmInstance(const Zelk::Data::BaseObject* object);

private:
    void onGraphMessage(const Zelk::Data::DataMessage& message);
    // What stands for each input and output, read from the content.
    void readMapping();
    // Inputs switched between value and connectable since the last message leave the
    // mapping of their old kind (their entry stays on the node) and are made unpaired.
    void noteSwitchedInputs();
    void followValueInputs(Zelk::Data::ModificationContext& context);
    void followConnectableInputs(Zelk::Data::ModificationContext& context);
    void followOutputs(Zelk::Data::ModificationContext& context);
    // Erases the MDL graph's links into the node's input or out of its output.
    void eraseLinksOfInput(Zelk::Data::ModificationContext& context, const std::string& localIdentifier);
    void eraseLinksOfOutput(Zelk::Data::ModificationContext& context, unsigned int bridgingUid);

    Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNodeImplementationQLMInstance> instance;
    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> graph;
    // By input uid: the parameter name of a value input, the local identifier of a
    // connectable input's bridging; by output uid, its bridging's uid.
    std::unordered_map<unsigned int, std::string> parameterOfInput;
    std::unordered_map<unsigned int, std::string> bridgingOfInput;
    std::unordered_map<unsigned int, unsigned int> bridgingOfOutput;
    // By input uid: whether it was connectable when last seen; the inputs that switched
    // kind, which pair with an existing entry of their new kind but never make one.
    std::unordered_map<unsigned int, bool> connectableOfInput;
    std::unordered_set<unsigned int> unpairedInputs;
    Zelk::Data::ListenerBridge<8, 153> inputsListener;
    Zelk::Data::ListenerBridge<8, 153> outputsListener;
};

} // namespace Dyx::MDLDataControl
