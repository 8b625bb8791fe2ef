#pragma once
// Behaviours that report the package URLs parameters and nodes hold to the dependencies dictionary.

#include "data/attribute/Attribute.h"
#include "data/listener/Listener.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/FuncGraph.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"

#include <list>
#include <string>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl::Behavior {

// Whether the node instances a function graph (its description is the "instance" function).
// A node whose function has no description is warned about.
bool isFunctionInstanceNode(const Data::BaseObject* object);

// Watches one parameter list and reports the string value of every parameter whose name
// is watched, keeping one mirror entry per parameter.
class RetrieveParameterDependency : public DependenciesDictionary::RetrieveDependency
{
public:
    ~RetrieveParameterDependency() override = 0;

    class ParameterListening
    {
    public:
        ParameterListening(QLMData::Content::Parameter& parameter, RetrieveParameterDependency* owner);
        virtual ~ParameterListening();

        void watchValue(QLMData::Content::ParamValue& paramValue);
        const Data::DataPointerBox<QLMData::Content::Parameter>& getParameter() const { return parameter; }

    private:
        void onParamValueChanged(const Data::DataMessage& message);
        void onValueChanged(const Data::DataMessage& message);

        Data::DataPointerBox<QLMData::Content::Parameter> parameter;
        RetrieveParameterDependency* owner;
        Data::ListenerBridge<1, 24> unionListener;
        std::unique_ptr<Data::ListenerBridge<1, 6>> valueListener;
        Data::DataPointerBox<Data::Attribute<std::string>> watched;
        const Data::BaseObject* watchedAt = nullptr; // kept when the string dies
    };

    void addWatchedName(const std::string& name) { watchedNames.push_back(name); }
    void clearWatchedNames();
    void watchParameters(QLMData::Content::FilterParamsList& list);
    const std::list<ParameterListening*>& getListenings() const { return listenings; }

protected:
    RetrieveParameterDependency() = default;

private:
    friend class ParameterListening;
    void onParametersChanged(const Data::DataMessage& message);
    void applyParameterChanges(const Data::IndexChangeList& script, Data::ContainerListBase& list);
    ParameterListening* createParameterListening(QLMData::Content::Parameter& parameter);
    void destroyParameterListening(ParameterListening* listening);
    void detachFromList();

    // Moves too, so that the mirror keeps the list's order.
    Data::ListenerMethod<1, 152, &RetrieveParameterDependency::onParametersChanged> listListener{this};
    std::list<ParameterListening*> listenings;
    std::list<std::string> watchedNames;
    Data::DataPointerBox<QLMData::Content::FilterParamsList> parameters;
};

// The resource-path parameter of a filter, chosen by the filter's kind.
class RetrieveCompFilterDependency : public RetrieveParameterDependency
{
public:
    using Target = QLMData::Content::CompFilter;
    static bool isApplicable(const Data::BaseObject& object) { return dynamic_cast<const Target*>(&object); }

    RetrieveCompFilterDependency() = default;
    ~RetrieveCompFilterDependency() override;
    void attach(Target& compFilter, Data::ModificationContext* context);
    void retrieveFromFilter(Target& compFilter);

private:
    void onFilterChanged(const Data::DataMessage& message);

    Data::ListenerMethod<1, 2, &RetrieveCompFilterDependency::onFilterChanged> filterListener{this};
};

// The "bitmapresourcepath" parameter of a graph-input bridge.
class RetrieveCompInputBridgeDependency : public RetrieveParameterDependency
{
public:
    using Target = QLMData::Content::CompInputBridge;
    static bool isApplicable(const Data::BaseObject& object) { return dynamic_cast<const Target*>(&object); }

    ~RetrieveCompInputBridgeDependency() override;
    void attach(Target& bridge, Data::ModificationContext* context);
};

// One watched string: the URL is withdrawn and reported again at every change.
class RetrieveValueDependency : public DependenciesDictionary::RetrieveDependency
{
public:
    RetrieveValueDependency() = default;
    ~RetrieveValueDependency() override;

protected:
    void watch(Data::Attribute<std::string>& attribute);

private:
    void onValueChanged(const Data::DataMessage& message);

    Data::ListenerMethod<1, 6, &RetrieveValueDependency::onValueChanged> valueListener{this};
    Data::DataPointerBox<Data::Attribute<std::string>> value;
    const Data::BaseObject* valueAt = nullptr; // kept when the string dies
};

// The path of a graph instance.
class RetrieveCompInstanceDependency : public RetrieveValueDependency
{
public:
    using Target = QLMData::Content::CompInstance;
    static bool isApplicable(const Data::BaseObject& object) { return dynamic_cast<const Target*>(&object); }

    void attach(Target& instance, Data::ModificationContext* context);
};

// The URL of the function graph that a function-instance node instances.
class RetrieveFunctionInstanceDependency : public RetrieveValueDependency
{
public:
    using Target = QLMData::Content::FuncNode;
    static bool isApplicable(const Data::BaseObject& object) { return isFunctionInstanceNode(&object); }

    void attach(Target& node, Data::ModificationContext* context);
};

// The string constant of the node's first function datum; null when there is none.
Data::Attribute<std::string>* functionInstanceUrl(QLMData::Content::FuncNode& node);

} // namespace Zelk::QLMDataControl::Behavior
