#pragma once
// Applies a list's edit script to a std::list that mirrors the list entry for entry.

#include "data/listener/IndexChangeList.h"

#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

namespace Zelk::Data {

// Applies a list's edit script to a private std::list that mirrors the list entry for
// entry. children is the list's children in their new order; creator(child) makes the
// entry of an inserted child, destroyer(entry) disposes of the entry of a removed one, and
// the optional mover(entry, from, to) hears each move with the indexes before and after.
// Every inserted child (kind 2) gets one entry made from that very child: a kind-5 run
// stands for one child of the new order, so the child cursor steps over it.
template <class Children, class Entry, class Creator, class Destroyer, class Mover = std::nullptr_t>
void mirrorIndexChanges(const Children& children, const IndexChangeList& script, std::list<Entry>& mirror,
                        Creator&& creator, Destroyer&& destroyer, Mover&& mover = nullptr)
{
    // An arrival seen before its departure holds an empty slot, so that later moves cannot
    // shift the place it stands for.
    using Places = std::list<std::optional<Entry>>;
    using Slot = typename Places::iterator;
    Places places;
    for (Entry& entry : mirror)
        places.emplace_back(std::move(entry));
    mirror.clear();

    const auto indexOf = [&places](Slot slot) {
        int index = 0;
        for (Slot it = places.begin(); it != slot; ++it)
            index += it->has_value() ? 1 : 0;
        return index;
    };
    const auto notifyMove = [&](Slot moved, int from) {
        if constexpr (!std::is_same_v<std::decay_t<Mover>, std::nullptr_t>)
            mover(**moved, from, indexOf(moved));
    };

    auto child = std::begin(children);
    Slot cursor = places.begin();
    std::map<int, Slot> departures; // by the index of the partner kind-5 run
    std::map<int, Slot> arrivals; // by the index of the kind-5 run itself
    int index = 0;
    for (const IndexChangeList::Run& run : script.runs()) {
        switch (run.kind) {
        case IndexChangeList::Keep:
        case IndexChangeList::Modified:
            for (int count = run.length; count > 0 && cursor != places.end(); --count, ++cursor, ++child) { }
            for (int count = run.length; count < 0 && cursor != places.begin(); ++count) {
                --cursor;
                --child;
            }
            break;
        case IndexChangeList::Removed:
            for (int i = 0; i < run.length && cursor != places.end(); ++i) {
                destroyer(**cursor);
                cursor = places.erase(cursor);
            }
            break;
        case IndexChangeList::Inserted:
            for (int i = 0; i < run.length && child != std::end(children); ++i, ++child)
                places.insert(cursor, std::optional<Entry>(creator(*child)));
            break;
        case IndexChangeList::MovedFrom: {
            if (cursor == places.end())
                break;
            const auto arrival = arrivals.find(index + run.partner);
            if (arrival == arrivals.end()) {
                departures[index + run.partner] = cursor++;
                break;
            }
            const int from = indexOf(cursor);
            Slot target = arrival->second;
            *target = std::move(*cursor);
            cursor = places.erase(cursor);
            arrivals.erase(arrival);
            notifyMove(target, from);
            break;
        }
        case IndexChangeList::MovedTo: {
            const auto departure = departures.find(index);
            if (departure == departures.end()) {
                arrivals[index] = places.insert(cursor, std::optional<Entry>());
            } else {
                const int from = indexOf(departure->second);
                const Slot moved = places.insert(cursor, std::move(*departure->second));
                places.erase(departure->second);
                departures.erase(departure);
                notifyMove(moved, from);
            }
            if (child != std::end(children))
                ++child;
            break;
        }
        default:
            break;
        }
        ++index;
    }
    for (std::optional<Entry>& slot : places)
        if (slot)
            mirror.push_back(std::move(*slot));
}

} // namespace Zelk::Data

namespace Zelk::Data {

// The list synchroniser under its usual argument order: brings the mirror of a list in
// step with the script of one list message. create(child) makes the entry of an inserted
// child, destroy(entry) disposes of a removed one; moved entries keep their objects.
template <class Children, class Entry, class Create, class Destroy>
void applyIndexChanges(const IndexChangeList& script, const Children& children, std::list<Entry>& mirror,
                       Create&& create, Destroy&& destroy)
{
    mirrorIndexChanges(children, script, mirror, std::forward<Create>(create), std::forward<Destroy>(destroy));
}

} // namespace Zelk::Data
