#pragma once
// Reads and edits one parameter's value (default, constant or function graph) as undoable commands.

#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/values/Parameter.h"
#include "control/qlm/LazySignal.h"
#include "control/qlm/values/ValueVariant.h"

#include <QString>

#include <boost/any.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>
#include <string>
#include <utility>

namespace Zelk::QLMDataControl {

// How a parameter's value relates to its parent: 0 absolute, 1 and 2 the two inheriting
// methods (their meaning belongs to the readers of relativeTo). Stored in relativeTo.
using InheritanceMethod = unsigned int;
// (book id, colour id); (0, "") is no spot colour.
using SpotColor = std::pair<unsigned int, std::string>;

// The value of one described parameter in its owner's parameter list: no element (the
// description's default), a constant of one of ten value types, or a function graph.
// Finds and follows the element by name through edits, undo and redo, and turns every
// edit into one undoable command. valueChanged follows every observed change.
class ParameterModifier
{
public:
    using ParameterList = Data::ContainerList<QLMData::Content::Parameter>;

    ParameterModifier(const Data::DataPointerBox<ParameterList>& parameters, const QLMData::Desc::DescParameter* desc,
                      bool defaultInheritanceFlag, const QString& mergeKey);
    ~ParameterModifier();
    ParameterModifier(const ParameterModifier&) = delete;
    ParameterModifier& operator=(const ParameterModifier&) = delete;

    LazySignal<void()> valueChanged;

    // The attached live element, else the first element of the list with the name.
    Data::DataPointerBox<QLMData::Content::Parameter> getParameter() const;
    Data::DataPointerBox<QLMData::Content::ParamValue> getParamValue() const;
    InheritanceMethod getInheritanceMethod() const;
    InheritanceMethod getDefaultInheritanceMethod() const;
    unsigned int getType() const { return m_desc->type; }
    bool isFunction() const;
    // The constant, else the default of the current method; a colour value with a spot
    // colour book id is a Color<Vec<float, N>>. Empty for a type code without value type.
    boost::any getValue() const;
    QString getValueText() const;
    bool isDefaultValue() const;
    SpotColor getSpotColorInfo() const;
    SpotColor getDefaultSpotColorInfo() const;
    // For a function reading one input (the inverse of setFunctionFromInput).
    bool getFunctionInputInfo(QLMData::Desc::InputInfo& info) const;

    // Each is at most one command ("Parameter '%1' changed" unless said otherwise).
    bool switchToConstantValue(const boost::any& value);
    bool switchToConstantValue(const ValueVariant& value);
    bool switchToFuncGraph();
    // The function's constant as the parameter's value; false, with no command, when the
    // parameter is no function.
    [[nodiscard]] bool switchFromFuncGraphToConstantValue();
    // "Set Parameter '%1' dynamic" for a function, "Parameter '%1' constant" for a new
    // method's default constant; back to the default method removes the element.
    bool setRelativeTo(InheritanceMethod method);
    // Removes the parameter's own value; false, with no command, when it holds none: it is at
    // its default already.
    bool resetToDefault();
    void setEmptyFunction();
    bool setFunctionFromInput(const QLMData::Desc::InputInfo& input);

    void setMergeKey(const QString& key) { m_mergeKey = key; }
    // Runs before valueChanged's slots: the owning controller's own connection, kept out of
    // the signal so that a signal nobody else connects costs nothing.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

    // A parameter entered the list (told by the list's ParametersListener).
    void onParameterAdded(const Data::DataPointerBox<QLMData::Content::Parameter>& parameter, const std::string& name);

private:
    friend struct ModifierAccess;

    void attachParameter(const Data::DataPointerBox<QLMData::Content::Parameter>& parameter);
    void detachListeners();
    bool hasLiveParameter() const;
    void runCommand(const char* text, const std::function<void(Data::ModificationContext&)>& change) const;
    void removeParameterValue() const;
    void notifyValueChanged();

    QString m_mergeKey;
    std::function<void()> m_changeHandler;
    Data::DataPointerBox<ParameterList> m_parameters;
    Data::DataPointerBox<QLMData::Content::Parameter> m_parameter;
    const QLMData::Desc::DescParameter* m_desc;
    bool m_defaultInheritanceFlag;
    Data::ListenerBridge<7, Data::ChildModified | Data::Inserted | Data::Removed> m_valueListener;
    Data::ListenerBridge<7, Data::ValueChanged> m_relativeToListener;
    Data::ListenerBridge<7, Data::Deleted> m_parameterListener;
};

} // namespace Zelk::QLMDataControl
