#pragma once

#include "data/object/SecuredObject.h"

#include <QString>

#include <boost/any.hpp>

#include <map>
#include <string>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMData::Content {
struct ParamInput;
}

namespace Zelk::QLMDataControl {

// One graph input described apart from the data tree: copied out of an input, written
// back onto another one as recorded edits.
class ParamInputStruct
{
public:
    // "editorID" names the editor widget; every other key is one of the widget's options.
    using GuiProperties = std::map<std::string, QString>;

    ParamInputStruct() = default;
    // Empty texts and no default value for an empty box.
    explicit ParamInputStruct(const Data::DataPointerBox<QLMData::Content::ParamInput>& input);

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

} // namespace Zelk::QLMDataControl
