#pragma once
// Walks, searches and text replacements over a branch of the data tree, by binding name.

#include "data/attribute/Attribute.h"
#include "data/object/SecuredObject.h"

#include <QList>
#include <QString>

#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::Data {
class BaseObject;
class ModificationContext;
} // namespace Zelk::Data

namespace Zelk::QLMDataControl {

// Walks, searches and text replacements over a branch of the data tree. Objects are named
// by their binding name (the element or attribute name they are stored under), compared
// exactly. A package whose PackageListener is not searchable is left out where a walk
// filters packages.
class DataBaseAccessor
{
public:
    using ObjectBox = Data::DataPointerBox<Data::BaseObject>;
    using StringAttributeBox = Data::DataPointerBox<Data::Attribute<std::string>>;

    // Post-order: the callback sees the children's branches first, then the box; a false
    // anywhere ends the walk (the box's callback is not called) and is returned. The box
    // must hold a live object.
    static bool sRecForAllChildren(const ObjectBox& box, std::function<bool(const ObjectBox&)> callback);

    // Depth-first pre-order search for the first object whose binding name is in names and
    // that the predicate accepts; an object whose name is not allowed (a non-empty
    // allowedNames without it) or excluded hides its whole branch, and so does a filtered
    // package when packageFilter is set.
    static bool findMetaData(const std::function<bool(Data::BaseObject&)>& predicate, const std::vector<QString>& names,
                             Data::BaseObject& object, const std::vector<QString>& allowedNames,
                             const std::vector<QString>& excludedNames, bool packageFilter);
    static bool findMetaData(const std::function<bool(const Data::BaseObject&)>& predicate,
                             const std::vector<QString>& names, const Data::BaseObject& object,
                             const std::vector<QString>& allowedNames, const std::vector<QString>& excludedNames,
                             bool packageFilter);

    // In every non-empty text attribute of the branch (filtered packages left alone), each
    // pair (from, to) in order that matches the whole text, or with allowPartial a part of
    // it, replaces every occurrence of from; each applying pair is one recorded change of
    // the running modification.
    static void replaceMetaDataValue(Data::ModificationContext& context,
                                     const std::list<std::pair<QString, QString>>& replacements, Data::BaseObject& object,
                                     bool allowPartial);
};

// The text attributes of the branch, in post-order, whose value is not their default and
// is a package URL naming a dependency. Always true.
bool collectDependencyUrlAttributes(const DataBaseAccessor::ObjectBox& box,
                                    QList<DataBaseAccessor::StringAttributeBox>& out);

} // namespace Zelk::QLMDataControl
