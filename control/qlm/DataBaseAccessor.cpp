/*
 * Walks a branch of the data tree recursively to visit, search or rewrite it. The two public
 * searches share one template, so the const and the mutable form follow the same rules, and the
 * dependency URL collection is built on the post-order walk. The child iteration used throughout
 * stops when its callback returns true, so each walk turns its own result into that convention.
 */
#include "control/qlm/DataBaseAccessor.h"

#include "data/modification/ModificationContext.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/elements/PackageController.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

namespace {

using Data::BaseObject;

bool contains(const std::vector<QString>& names, const QString& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A package that the host took out of the searches; the listener is made on first demand.
bool isFilteredPackage(const BaseObject& object)
{
    // The const is cast away only because the package and listener types are used here in their
    // non-const form.
    auto* package = dynamic_cast<QLMData::Content::Package*>(const_cast<BaseObject*>(&object));
    return package && !PackageListener::sGetListener(*package)->isSearchable();
}

template <class Object, class Predicate>
bool searchBranch(const Predicate& predicate, const std::vector<QString>& names, Object& object,
                  const std::vector<QString>& allowedNames, const std::vector<QString>& excludedNames, bool packageFilter)
{
    // The hiding tests come before the match, so a hidden object is neither offered to the
    // predicate nor descended into, even when its own name is among the wanted ones.
    const QString& name = object.meta().name;
    if ((!allowedNames.empty() && !contains(allowedNames, name)) || (!excludedNames.empty() && contains(excludedNames, name))
        || (packageFilter && isFilteredPackage(object)))
        return false;
    if (contains(names, name) && predicate(object))
        return true;
    return object.forEachChild([&](BaseObject* child) {
        return searchBranch<Object>(predicate, names, *child, allowedNames, excludedNames, packageFilter);
    });
}

} // namespace

bool DataBaseAccessor::sRecForAllChildren(const ObjectBox& box, std::function<bool(const ObjectBox&)> callback)
{
    // The callback's false means stop while the child iteration stops on true, hence the negation
    // here and again in the return.
    const bool stopped =
        box->forEachChild([&callback](BaseObject* child) { return !sRecForAllChildren(ObjectBox(child), callback); });
    return !stopped && callback(box);
}

bool DataBaseAccessor::findMetaData(const std::function<bool(BaseObject&)>& predicate, const std::vector<QString>& names,
                                    BaseObject& object, const std::vector<QString>& allowedNames,
                                    const std::vector<QString>& excludedNames, bool packageFilter)
{
    // With no wanted names nothing could match, so the branch is not walked at all.
    return !names.empty() && searchBranch<BaseObject>(predicate, names, object, allowedNames, excludedNames, packageFilter);
}

bool DataBaseAccessor::findMetaData(const std::function<bool(const BaseObject&)>& predicate,
                                    const std::vector<QString>& names, const BaseObject& object,
                                    const std::vector<QString>& allowedNames, const std::vector<QString>& excludedNames,
                                    bool packageFilter)
{
    return !names.empty()
        && searchBranch<const BaseObject>(predicate, names, object, allowedNames, excludedNames, packageFilter);
}

void DataBaseAccessor::replaceMetaDataValue(Data::ModificationContext& context,
                                            const std::list<std::pair<QString, QString>>& replacements,
                                            BaseObject& object, bool allowPartial)
{
    // A filtered package ends the descent here, so its whole content keeps its text.
    if (replacements.empty() || isFilteredPackage(object))
        return;
    if (auto* attribute = dynamic_cast<Data::Attribute<std::string>*>(&object); attribute && !attribute->value().empty()) {
        QString text = QString::fromStdString(attribute->value());
        for (const auto& [from, to] : replacements) {
            // An empty search text is skipped. Later pairs see the result of earlier ones: with
            // (a, b) then (b, c), the value "a" becomes "b" and then "c", in two recorded changes.
            // Without allowPartial the value "ab" matches neither pair and stays.
            if (from.isEmpty() || (text != from && !(allowPartial && text.contains(from))))
                continue;
            text.replace(from, to);
            attribute->setValue(context, text.toStdString());
        }
    }
    // The children are visited even when the object itself was a text attribute, and returning
    // false keeps the iteration going through all siblings.
    object.forEachChild([&](BaseObject* child) {
        replaceMetaDataValue(context, replacements, *child, allowPartial);
        return false;
    });
}

bool collectDependencyUrlAttributes(const DataBaseAccessor::ObjectBox& box,
                                    QList<DataBaseAccessor::StringAttributeBox>& out)
{
    // The callback returns true for each visited object, so the walk never ends early. A
    // dependency id of 0 stands for a URL that names no dependency.
    return DataBaseAccessor::sRecForAllChildren(box, [&out](const DataBaseAccessor::ObjectBox& visited) {
        auto* attribute = dynamic_cast<Data::Attribute<std::string>*>(visited.get());
        if (attribute && attribute->value() != attribute->defaultValue()
            && PkgUrl::dependencyUid(QString::fromStdString(attribute->value())) != 0)
            out.append(DataBaseAccessor::StringAttributeBox(attribute));
        return true;
    });
}

} // namespace Zelk::QLMDataControl
