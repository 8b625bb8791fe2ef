#pragma once
// The controller of a graph's value input: default, editor widget and options, edits merged.

#include "control/qlm/controllers/parameters/InputController.h"
#include "control/qlm/controllers/parameters/GraphInputCopy.h"

#include <boost/any.hpp>

#include <functional>
#include <utility>
#include <vector>

namespace Zelk::QLMData::Desc {
struct DescParameter;
}

namespace Zelk::QLMDataControl {

// A value input of a graph (a tweak input): its default value, its editor widget and the
// widget's options. Every edit is one command without text under the controller's merge
// key, so that consecutive edits of one editor can merge into one undo step.
class TweakInputController : public InputController, public boost::signals2::trackable
{
public:
    explicit TweakInputController(QLMData::Content::ParamInput* input);
    ~TweakInputController() override;

    // The default value as getDefaultValue reads it when the message arrives; a message
    // that only removes a constant gives no call.
    boost::signals2::signal<void(const boost::any&)> tweakDefaultValueChanged;

    // The type alone: a stored value of another kind stays, and then reads empty.
    void setType(unsigned int type) override;
    // Always true; a value that does not fit the type makes the command fail.
    bool setDefaultValue(const boost::any& value);
    // "editorID" names the widget; any other key sets, appends or (empty value) removes
    // the option of that name. Options not named stay. Always true.
    bool setGuiProperties(const GraphInputCopy::GuiProperties& properties);
    void setTweakFromParamInputStruct(const GraphInputCopy& record);
    // Rebuilds the input from a node parameter's description: a fresh identifier made
    // unique among the inputs (its own counts too), label, description, a narrowed type,
    // the default value, and the widget options replaced by the GUI properties.
    void setTweakFromParameterDesc(const QLMData::Desc::DescParameter& description);
    void setMergeKey(const QString& key) { mergeKey = key; }

    // Empty once the input has left the data tree.
    boost::any getDefaultValue() const;
    // The (value, label) items of a "dropdownlist" widget, read from its "parameters"
    // option ("<skipped>;<value>;<label>;..."); pairs whose value is no integer are left out.
    std::vector<std::pair<int, std::string>> getDropDownListItems() const;
    unsigned int getDropDownListItemCount() const { return static_cast<unsigned int>(getDropDownListItems().size()); }
    GraphInputCopy getParamInputStruct() const { return GraphInputCopy(m_input); }

private:
    void runEdit(const std::function<void(Data::ModificationContext&, QLMData::Content::ParamInput&)>& change);

    QString mergeKey;
    Data::ListenerBridge<7, Data::ChildModified | Data::Inserted> tweakDefaultValueListener;
};

} // namespace Zelk::QLMDataControl
