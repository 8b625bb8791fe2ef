#include "package/content/identifiers/Dictionary.h"

#include "data/listener/DataMessage.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_map>

namespace Zelk::QLMData {

DictionaryBase::DictionaryBase(Data::ContainerListBase& list, UidOf uidOf)
    : m_list(&list)
    , m_uidOf(uidOf)
{
    m_uidBridge.connect(this, &DictionaryBase::onUidChanged);
    applyIndexChanges(Data::IndexChangeList(static_cast<int>(list.size())));
}

// The bridge goes first (a member): every listener entry it has on a "uid" attribute
// then reads empty and is retired by its attribute.
DictionaryBase::~DictionaryBase() = default;

void DictionaryBase::onDataMessage(const Data::DataMessage& message)
{
    applyIndexChanges(message.edits);
}

Data::BaseObject* DictionaryBase::item(unsigned int uid) const
{
    const auto found = m_uids.find(uid);
    return found == m_uids.end() ? nullptr : found->second.get();
}

std::vector<unsigned int> DictionaryBase::uids() const
{
    std::vector<unsigned int> result;
    result.reserve(m_uids.size());
    for (const auto& entry : m_uids)
        result.push_back(entry.first);
    return result;
}

void DictionaryBase::takeIn(Data::BaseObject* item, unsigned int uid)
{
    Data::Attribute<unsigned int>& attribute = m_uidOf(item);
    if (!attribute.hasListener(&m_uidBridge))
        attribute.addListener(&m_uidBridge);
    m_uids.try_emplace(uid, item);
}

void DictionaryBase::reindex(unsigned int uid)
{
    m_uids.erase(uid);
    const auto found = std::find(m_mirror.begin(), m_mirror.end(), uid);
    if (found != m_mirror.end() && m_list)
        m_uids.try_emplace(uid, m_list->at(static_cast<std::size_t>(found - m_mirror.begin())));
}

// Replays the script on the mirror: the old uids are read in old order, the new mirror is
// built in list order. An item that stays keeps its entry; when its uid differs from the
// recorded one (its value message has not arrived yet) the change is taken here.
void DictionaryBase::applyIndexChanges(const Data::IndexChangeList& edits)
{
    if (!m_list)
        return;
    using Kind = Data::IndexChangeList;
    const auto& runs = edits.runs();

    // The old uid of every move source, by the position of its run.
    std::unordered_map<int, unsigned int> movedUids;
    std::set<unsigned int> leaving;
    std::size_t old = 0;
    int runIndex = 0;
    for (const auto& run : runs) {
        const std::size_t count = run.length > 0 ? static_cast<std::size_t>(run.length) : 0;
        switch (run.kind) {
        case Kind::Keep:
        case Kind::Modified:
            old += count;
            break;
        case Kind::Removed:
            for (std::size_t i = 0; i < count && old < m_mirror.size(); ++i)
                leaving.insert(m_mirror[old++]);
            break;
        case Kind::MovedFrom:
            if (old < m_mirror.size())
                movedUids[runIndex] = m_mirror[old++];
            break;
        default:
            break;
        }
        ++runIndex;
    }
    for (unsigned int uid : leaving)
        m_uids.erase(uid);

    std::vector<unsigned int> mirror;
    mirror.reserve(m_list->size());
    std::vector<std::pair<Data::BaseObject*, unsigned int>> changed; // item, its old uid
    auto item = m_list->begin();
    old = 0;
    auto keep = [&](unsigned int recorded) {
        if (item == m_list->end())
            return;
        const unsigned int current = m_uidOf(*item).value();
        if (current != recorded)
            changed.emplace_back(*item, recorded);
        mirror.push_back(current);
        ++item;
    };
    runIndex = 0;
    for (const auto& run : runs) {
        const std::size_t count = run.length > 0 ? static_cast<std::size_t>(run.length) : 0;
        switch (run.kind) {
        case Kind::Keep:
        case Kind::Modified:
            for (std::size_t i = 0; i < count && old < m_mirror.size(); ++i)
                keep(m_mirror[old++]);
            break;
        case Kind::Removed:
            old += count;
            break;
        case Kind::Inserted:
            for (std::size_t i = 0; i < count && item != m_list->end(); ++i, ++item) {
                const unsigned int uid = m_uidOf(*item).value();
                takeIn(*item, uid);
                mirror.push_back(uid);
            }
            break;
        case Kind::MovedFrom:
            ++old;
            break;
        case Kind::MovedTo: {
            const auto source = movedUids.find(runIndex + run.partner);
            if (source != movedUids.end())
                keep(source->second);
            break;
        }
        default:
            break;
        }
        ++runIndex;
    }
    while (old < m_mirror.size())
        keep(m_mirror[old++]);
    m_mirror = std::move(mirror);

    // A uid that left may still be carried by another item; so may the old uid of an
    // item whose uid changed.
    for (unsigned int uid : leaving)
        reindex(uid);
    for (const auto& [changedItem, oldUid] : changed) {
        reindex(oldUid);
        m_uids.try_emplace(m_uidOf(changedItem).value(), changedItem);
    }
}

void DictionaryBase::onUidChanged(const Data::DataMessage& message)
{
    // The mirror pairs with the list only once the list's own message has been applied;
    // until then that message takes the change.
    if (!m_list || m_mirror.size() != m_list->size())
        return;
    const Data::BaseObject* attribute = message.object.get();
    std::size_t position = 0;
    for (Data::BaseObject* element : *m_list) {
        if (&m_uidOf(element) == attribute) {
            const unsigned int current = m_uidOf(element).value();
            const unsigned int recorded = m_mirror[position];
            if (current == recorded)
                return;
            m_mirror[position] = current;
            reindex(recorded);
            m_uids.try_emplace(current, element);
            return;
        }
        ++position;
    }
}

} // namespace Zelk::QLMData
