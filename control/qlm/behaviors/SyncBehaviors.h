#pragma once
// Behaviours that keep function types, function instances and root outputs in step with their sources.

#include "data/listener/Listener.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"

#include <list>
#include <memory>
#include <string>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl::Behavior {

// Checks made without a modification (at attach time) only warn; checks made from a
// message repair through the message's modification, joining its undo step.

// A function's type follows the output type of its graph's root node.
class SyncFunctionType
{
public:
    using Target = QLMData::Content::Function;
    static bool isApplicable(const Data::BaseObject& object);

    SyncFunctionType();
    void attach(Target& function, Data::ModificationContext* context);
    void synchronize(QLMData::Content::FuncGraph& graph, Target& function, Data::ModificationContext* context);

private:
    void onRootNodeChanged(const Data::DataMessage& message);
    void onRootNodeTypeChanged(const Data::DataMessage& message);

    Data::ListenerBridge<1, 2> rootNodeListener;
    std::unique_ptr<Data::ListenerBridge<1, 2>> rootNodeTypeListener;
};

// A function-instance node loses the connections of inputs that its function loses.
class SyncFunctionInstance
{
public:
    using Target = QLMData::Content::FuncNode;
    static bool isApplicable(const Data::BaseObject& object);

    SyncFunctionInstance();
    void attach(Target& node, Data::ModificationContext* context);
    const Data::DataPointerBox<QLMData::Content::Function>& getFunction() const { return function; }

private:
    void onInputsChanged(const Data::DataMessage& message);

    Data::DataPointerBox<QLMData::Content::FuncNode> node;
    Data::DataPointerBox<QLMData::Content::Function> function;
    std::list<std::string> inputIdentifiers;
    // Moves too, so that the identifiers keep the inputs' order.
    Data::ListenerBridge<1, 152> inputsListener;
};

// An enabled root has one root output per graph output.
class SyncGraphRootOutput
{
public:
    using Target = QLMData::Content::Graph;
    static bool isApplicable(const Data::BaseObject& object) { return dynamic_cast<const Target*>(&object); }

    SyncGraphRootOutput();
    void attach(Target& graph, Data::ModificationContext* context);
    void synchronize(QLMData::Content::Root& root, Data::ModificationContext* context);

private:
    void onRootChanged(const Data::DataMessage& message);

    Data::ListenerBridge<1, 2> rootListener;
};

// The primary input is an image input, or 0 for a graph without inputs.
class SyncGraphPrimaryInput
{
public:
    using Target = QLMData::Content::Graph;
    static bool isApplicable(const Data::BaseObject& object) { return dynamic_cast<const Target*>(&object); }

    SyncGraphPrimaryInput();
    void attach(Target& graph, Data::ModificationContext* context);
    void synchronize(Target& graph, Data::ModificationContext* context);

private:
    void onChanged(const Data::DataMessage& message);

    Data::ListenerBridge<1, 2> primaryInputListener;
    Data::ListenerBridge<1, 152> inputsListener;
};

} // namespace Zelk::QLMDataControl::Behavior
