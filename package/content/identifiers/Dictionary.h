#pragma once

// Uid index of one content list: attached to the list on first request and owned by it,
// kept in step by the list's insertion, removal and move messages and by the value
// messages of the items' "uid" attributes. Changes made without a modification (the
// WithoutHistory edits of readers) are not seen by an index that already exists.

#include "data/attribute/Attribute.h"
#include "data/container/ContainerList.h"
#include "data/listener/DataMessage.h"
#include "data/listener/Listener.h"

#include <map>
#include <vector>

namespace Zelk::QLMData {

class DictionaryBase : public Data::ListenerBase
{
public:
    ~DictionaryBase() override;

    bool isOwnedByObject() const override { return true; }
    Data::ListenerPriority priority() const override { return Data::HighestListenerPriority; }
    int messageMask() const override { return Data::Inserted | Data::Removed | Data::Moved; }
    void onDataMessage(const Data::DataMessage& message) override;

    // Whether an item of the list carried the uid at the last delivered message.
    bool contains(unsigned int uid) const { return m_uids.find(uid) != m_uids.end(); }
    // The item indexed under the uid (the first in list order when several carry it).
    Data::BaseObject* item(unsigned int uid) const;
    // The indexed uids, ascending.
    std::vector<unsigned int> uids() const;

    void applyIndexChanges(const Data::IndexChangeList& edits);

protected:
    using UidOf = Data::Attribute<unsigned int>& (*)(Data::BaseObject* item);

    // Takes in every item of the list.
    DictionaryBase(Data::ContainerListBase& list, UidOf uidOf);

private:
    void takeIn(Data::BaseObject* item, unsigned int uid);
    // Points the uid at the first item of the mirror that carries it, or drops it.
    void reindex(unsigned int uid);
    void onUidChanged(const Data::DataMessage& message);

    Data::DataPointerBox<Data::ContainerListBase> m_list;
    UidOf m_uidOf;
    std::map<unsigned int, Data::DataPointerBox<Data::BaseObject>> m_uids;
    // The uid of each item, in list order, as of the last delivered message.
    std::vector<unsigned int> m_mirror;
    Data::ListenerBridge<Data::HighestListenerPriority, Data::ValueChanged> m_uidBridge;
};

// T is the list type (CompNodes, ContainerList<FuncNode>, ...); its items have a "uid".
template <class T>
class Dictionary : public DictionaryBase
{
public:
    using Element = std::remove_pointer_t<decltype(std::declval<const T&>().itemAt(0))>;

    explicit Dictionary(const T& list) : DictionaryBase(const_cast<T&>(list), &uidOf) {}

    // The list's index, made and attached on first request; never null.
    static Dictionary* get(const T& list)
    {
        if (Dictionary* index = findAttached(list))
            return index;
        auto* index = new Dictionary(list);
        const_cast<T&>(list).addListener(index, Data::listenerKey<Dictionary>());
        return index;
    }
    // The list's index, or null when none was requested yet.
    static Dictionary* findAttached(const T& list)
    {
        return static_cast<Dictionary*>(list.listenerOfKind(Data::listenerKey<Dictionary>()));
    }

    Element* element(unsigned int uid) const { return static_cast<Element*>(item(uid)); }

private:
    static Data::Attribute<unsigned int>& uidOf(Data::BaseObject* item) { return static_cast<Element*>(item)->uid; }
};

} // namespace Zelk::QLMData
