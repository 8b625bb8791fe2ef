#include "control/qlm/behaviors/DependenciesDictionary.h"

#include "data/listener/DataMessage.h"
#include "control/qlm/urls/PkgUrl.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

DependenciesDictionary::~DependenciesDictionary()
{
    byObject.clear();
    referenceIndex.clear();
}

bool DependenciesDictionary::addDependency(const ObjectBox& object, QString url)
{
    if (!object || !object->isInDataTree() || PkgUrl::dependencyUid(url) == 0)
        return false;
    // An entry of a dead object at the same address and URL is not this object's: the new
    // entry takes its place here, and the dead one is found by the scan for dead entries.
    auto stale = byObject.end();
    const auto [first, last] = byObject.equal_range(object.get());
    for (auto known = first; known != last; ++known) {
        if (known->second->first != url)
            continue;
        if (known->second->second.object.get() == object.get())
            return true;
        stale = known;
    }
    // After the entries of the same URL, as an insertion without hint goes; their text is
    // shared rather than held once more.
    const auto next = referenceIndex.upper_bound(url);
    if (next != referenceIndex.begin() && std::prev(next)->first == url)
        url = std::prev(next)->first;
    const auto added = referenceIndex.emplace_hint(next, url, Entry{object, object.get()});
    if (stale != byObject.end())
        stale->second = added;
    else
        byObject.emplace(object.get(), added);
    dependencyAdded(url, object);
    return true;
}

void DependenciesDictionary::forget(Index::iterator entry)
{
    const auto [first, last] = byObject.equal_range(entry->second.registered);
    for (auto known = first; known != last; ++known)
        if (known->second == entry) {
            byObject.erase(known);
            break;
        }
    referenceIndex.erase(entry);
}

DependenciesDictionary::Index::iterator DependenciesDictionary::entryOf(const Data::BaseObject* registered,
                                                                        const Data::BaseObject* current)
{
    // The first in key order of the object's entries.
    Index::iterator found = referenceIndex.end();
    const auto [first, last] = byObject.equal_range(registered);
    for (auto known = first; known != last; ++known) {
        const Index::iterator entry = known->second;
        if (entry->second.object.get() == current && (found == referenceIndex.end() || entry->first < found->first))
            found = entry;
    }
    return found;
}

void DependenciesDictionary::removeDependency(const ObjectBox& object, const Data::BaseObject* deadAt)
{
    Index::iterator found = referenceIndex.end();
    if (object) {
        found = entryOf(object.get(), object.get());
    } else {
        if (deadAt)
            found = entryOf(deadAt, nullptr);
        // An address taken again by a later registration hides the dead entry: look for one.
        if (found == referenceIndex.end())
            found = std::find_if(referenceIndex.begin(), referenceIndex.end(),
                                 [](const auto& entry) { return !entry.second.object; });
    }
    if (found == referenceIndex.end())
        return;
    const QString url = found->first;
    forget(found);
    dependencyRemoved(url, object);
}

std::vector<std::pair<QString, DependenciesDictionary::ObjectBox>>
DependenciesDictionary::dependenciesUnder(const ObjectBox& ancestor) const
{
    std::vector<std::pair<QString, ObjectBox>> result;
    for (const auto& [url, entry] : referenceIndex) {
        const ObjectBox& object = entry.object;
        if (!object)
            continue;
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
    std::vector<ObjectBox> result;
    const auto [first, last] = referenceIndex.equal_range(url);
    for (auto it = first; it != last; ++it)
        result.push_back(it->second.object);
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

void DependenciesDictionary::RetrieveDependency::reportValueChange(const Data::DataMessage& message,
                                                                   const Data::BaseObject* watchedAt)
{
    const ObjectBox object = message.object;
    if (object)
        removeDependency(object);
    else if (dictionary)
        dictionary->removeDependency(object, watchedAt);
    if (message.type & Data::Deleted)
        return;
    if (auto* attribute = dynamic_cast<Data::Attribute<std::string>*>(object.get()))
        addDependency(Data::DataPointerBox<Data::Attribute<std::string>>(attribute));
}

} // namespace Zelk::QLMDataControl
