#pragma once

#include "data/listener/Listener.h"

#include <string>
#include <unordered_map>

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
struct Parameter;
} // namespace Dyx::MDLData::Content

namespace Dyx::MDLDataControl {

// The parameters of a QLM-graph instance and how they follow the graph's value inputs.
// While it lives, an instance of this class keeps the instance's QLM parameters in step with
// the value inputs of its graph: an input added gets its parameter, a renamed or retyped one
// renames or re-holds it, a removed one takes it along, all inside the modification that
// changed the graph (one undo step with it). Undo and redo restore the parameters themselves
// and are only followed; nothing is written outside a running modification.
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
    // flags: bool, int 1-4, float 1-4, string); false, nothing added, for any other type.
    static bool addQlmParameter(MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance,
                                Zelk::Data::ModificationContext& context, const Zelk::QLMData::Content::ParamInput& input);
    // The name follows the input's identifier; the holder is replaced when the default's kind
    // asks for another holder class.
    static bool updateParameterFromInput(MDLData::Content::Parameter& parameter, Zelk::Data::ModificationContext& context,
                                         const Zelk::QLMData::Content::ParamInput& input);
    static bool hasParameter(const MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance, const std::string& name);
    static bool isQlmInstance(const Zelk::Data::BaseObject* object);

private:
    void onInputsMessage(const Zelk::Data::DataMessage& message);
    // The input uids and the parameter names standing for them, read from the content.
    void readMapping();

    Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNodeImplementationQLMInstance> instance;
    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> graph;
    std::unordered_map<unsigned int, std::string> parameterOfInput;
    Zelk::Data::ListenerBridge<8, 153> inputsListener;
};

} // namespace Dyx::MDLDataControl
