/*
 * Records which objects refer to which package url, and answers lookups in both directions.
 * RetrieveDependency feeds it from string attributes, turning each value change into a removal
 * followed by an addition. dependencyAdded and dependencyRemoved are called after the index has
 * changed, so they see the new state.
 */
#include "qlm/control/DependenciesDictionary.h"

#include "data/listener/DataMessage.h"
#include "qlm/control/PkgUrl.h"

namespace Zelk::QLMDataControl {

DependenciesDictionary::~DependenciesDictionary()
{
    referenceIndex.clear();
}

bool DependenciesDictionary::addDependency(const ObjectBox& object, QString url)
{
    // Refuses empty handles, objects outside the data tree and urls that yield no dependency uid.
    if (!object || !object->isInDataTree() || PkgUrl::dependencyUid(url) == 0)
        return false;
    const auto [first, last] = referenceIndex.equal_range(url);
    // A pair that is already recorded counts as success but is not announced a second time.
    for (auto it = first; it != last; ++it)
        if (it->second.get() == object.get())
            return true;
    referenceIndex.emplace_hint(last, url, object);
    dependencyAdded(url, object);
    return true;
}

void DependenciesDictionary::removeDependency(const ObjectBox& object)
{
    // The index is keyed by url, so finding an object means scanning it. One call drops one entry;
    // an object recorded under two urls needs two calls.
    for (auto it = referenceIndex.begin(); it != referenceIndex.end(); ++it) {
        if (it->second.get() == object.get()) {
            // Copied because the erase destroys the key, which dependencyRemoved still needs.
            const QString url = it->first;
            referenceIndex.erase(it);
            dependencyRemoved(url, object);
            return;
        }
    }
}

std::vector<std::pair<QString, DependenciesDictionary::ObjectBox>>
DependenciesDictionary::dependenciesUnder(const ObjectBox& ancestor) const
{
    std::vector<std::pair<QString, ObjectBox>> result;
    for (const auto& [url, object] : referenceIndex) {
        if (!object)
            continue;
        // Starts at the parent, so an object is not listed under itself. An empty ancestor matches
        // nothing, since the walk ends at the null parent.
        for (Data::BaseObject* parent = object->parent(); parent; parent = parent->parent()) {
            if (parent == ancestor.get()) {
                result.emplace_back(url, object);
                break;
            }
        }
    }
    return result;
}

std::vector<DependenciesDictionary::ObjectBox> DependenciesDictionary::objectsDependingOn(const QString& url) const
{
    // The handles are copied, so callers can change the dictionary while going through the result.
    std::vector<ObjectBox> result;
    const auto [first, last] = referenceIndex.equal_range(url);
    for (auto it = first; it != last; ++it)
        result.push_back(it->second);
    return result;
}

bool DependenciesDictionary::RetrieveDependency::addDependency(
    const Data::DataPointerBox<Data::Attribute<std::string>>& attribute)
{
    return attribute && addDependency(ObjectBox(attribute.get()), QString::fromStdString(attribute->value()));
}

bool DependenciesDictionary::RetrieveDependency::addDependency(const ObjectBox& object, const QString& url)
{
    return dictionary && dictionary->addDependency(object, url);
}

void DependenciesDictionary::RetrieveDependency::removeDependency(const ObjectBox& object)
{
    if (dictionary)
        dictionary->removeDependency(object);
}

void DependenciesDictionary::RetrieveDependency::reportValueChange(const Data::DataMessage& message)
{
    const ObjectBox object = message.object;
    // The entry still sits under the old url, which is not looked up here, so it is removed by
    // object before the new value is recorded.
    removeDependency(object);
    if (message.type & Data::Deleted)
        return;
    if (auto* attribute = dynamic_cast<Data::Attribute<std::string>*>(object.get()))
        addDependency(Data::DataPointerBox<Data::Attribute<std::string>>(attribute));
}

} // namespace Zelk::QLMDataControl
