#pragma once
// One graph input described apart from the data tree, copied out and written back as edits.

#include "data/object/SecuredObject.h"

#include <QString>

#include <boost/any.hpp>

#include <map>
#include <string>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMData::Content {
struct Node;
struct ParamInput;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMData::Desc {
struct DescParameter;
}

namespace Zelk::QLMDataControl {

// One graph input described apart from the data tree: copied out of an input, written
// back onto another one as recorded edits.
class GraphInputCopy
{
public:
    // "editorID" names the editor widget; every other key is one of the widget's options.
    using GuiProperties = std::map<std::string, QString>;

    GraphInputCopy() = default;
    // Empty texts and no default value for an empty box.
    explicit GraphInputCopy(const Data::DataPointerBox<QLMData::Content::ParamInput>& input);
    // A parameter description as a graph input: its type without COLOR, GRAYSCALE and the
    // bits that no input carries, its default, its GUI properties with its editor widget and,
    // for an enumeration, "parameters" = "<default index>;<value>;<label>;...".
    explicit GraphInputCopy(const QLMData::Desc::DescParameter& parameter);

    // The type becomes the single type the node resolves the record's type to (FLOAT1 when
    // none), the default the value converted to it (empty when it does not convert).
    void setDefaultValueConverted(const boost::any& value, const QLMData::Content::Node* node);
    // A new input filled from the record without history, owned by the caller.
    QLMData::Content::ParamInput* createParamInput() const;
    // Everything but the uid; default values by the record's type (a NaN never equals).
    bool operator==(const GraphInputCopy& other) const;

    // Writes the record onto the input inside the caller's modification: uid, identifier
    // (taken as it is), type, default value, the texts, the connectable flag; then the
    // widget's options are replaced by the GUI properties other than "editorID", in key
    // order, and "editorID" (when present) names the widget.
    void applyTo(QLMData::Content::ParamInput& input, Data::ModificationContext& context) const;

    QString identifier;
    QString description;
    unsigned int uid = 0;
    unsigned int type = 0;
    boost::any defaultValue;
    QString userTags;
    QString visibleIfCondition;
    QString label;
    QString group;
    GuiProperties guiProperties;
    bool isConnectable = false;
};

// The record that exposes one parameter of a compositing node as a graph input: from the
// instanced graph's input of that identifier, or from the parameter's description, with
// the parameter's current value converted as its default. A default record when the node
// is gone or has no such parameter.
GraphInputCopy makeParamInputStructFromParameter(const std::string& parameterIdentifier,
                                                 const Data::DataPointerBox<QLMData::Content::Node>& node);

} // namespace Zelk::QLMDataControl
