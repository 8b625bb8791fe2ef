#pragma once
// Reads and edits the named values and groups of one settings tree, each change one command.

#include "package/content/Tree.h"

#include <QSharedPointer>

#include <string>
#include <vector>

namespace Zelk::Core {
class ISettings;
}
namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl {

// Group names from the tree down to one group, outermost first; empty: the tree itself.
using TreePath = std::vector<std::string>;

// Reads and edits the named values and groups of one settings tree (resource options,
// metadata). Lookups take the first child in list order whose name matches; every change
// is one undoable edit. Cheap to copy; owns nothing.
class TreeController
{
public:
    explicit TreeController(const Data::DataPointerBox<QLMData::Content::Tree>& tree);

    // The value of the direct child named key when it is a text value; else an empty text.
    const std::string& getValueStr(const std::string& key) const;
    // The same for a URL value.
    const std::string& getValueUrl(const std::string& key) const;
    // "Write new Tree value": sets the direct child named key, or appends one; fails on a
    // child of the other kind.
    void setValueStr(const std::string& key, const std::string& value);
    void setValueUrl(const std::string& key, const std::string& value);

    // A settings view over the group at path; a missing group is created first ("Create Group").
    QSharedPointer<Core::ISettings> getValues(const TreePath& path) const;
    // "Write new Tree values": replaces the group at path with the settings' values.
    void setValues(const QSharedPointer<Core::ISettings>& settings, const TreePath& path, bool keepEmpty);
    void setValues(const QSharedPointer<Core::ISettings>& settings, Data::ModificationContext& context,
                   const TreePath& path, bool keepEmpty);
    bool hasValues(const TreePath& path) const;

private:
    Data::DataPointerBox<QLMData::Content::Tree> tree;
};

} // namespace Zelk::QLMDataControl
