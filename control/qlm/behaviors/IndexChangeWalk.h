#pragma once
// Walks a list message's edit script over the list and a mirror holding one value per child.

#include "data/listener/IndexChangeList.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <type_traits>
#include <vector>

namespace Zelk::Data {

// Walks a list message's edit script over the list after the change (children) and a
// mirror that holds one value per child in the order before it; on return the mirror is in
// the new order. Positions are indexes in the mirror at the moment of each call:
//   create(child, position) -> value       for an inserted child, linked before the cursor
//   inserted(child, value, position)       after the value was linked (optional: nullptr)
//   removed(value, position)               before the value leaves the mirror
//   moved(child, value, from, to)          after the value was relinked (optional: nullptr)
// A null value is linked and reported like any other: the owner decides what it means.
template <class Children, class Value, class Create, class Inserted, class Removed, class Moved>
void applyIndexChangeList(const IndexChangeList& script, const Children& children, std::list<Value>& mirror,
                          Create&& create, Inserted&& inserted, Removed&& removed, Moved&& moved)
{
    using Node = typename std::list<Value>::iterator;
    using Child = decltype(std::begin(children));
    struct Away
    {
        int partnerRun;
        Node node;
    };
    struct Here
    {
        int partnerRun;
        Node hole;
        Child child;
    };
    // A destination met before its origin holds a hole: a node that stands for the place
    // and counts in no position until the moved value fills it. Nodes are relinked with
    // splice, so every recorded node stays valid for the whole walk.
    std::vector<Node> holes;
    const auto isHole = [&holes](Node node) { return std::find(holes.begin(), holes.end(), node) != holes.end(); };
    const auto positionOf = [&](Node node) {
        std::size_t position = 0;
        for (Node it = mirror.begin(); it != node; ++it)
            position += isHole(it) ? 0 : 1;
        return position;
    };
    std::vector<Away> away;
    std::vector<Here> here;
    Child source = std::begin(children);
    const Child sourceEnd = std::end(children);
    Node cursor = mirror.begin();
    std::size_t position = 0; // values before the cursor
    const auto skipHoles = [&] {
        while (!holes.empty() && cursor != mirror.end() && isHole(cursor))
            ++cursor;
    };
    int runIndex = 0;
    for (const IndexChangeList::Run& run : script.runs()) {
        const int thisRun = runIndex++;
        skipHoles();
        switch (run.kind) {
        case IndexChangeList::Keep:
        case IndexChangeList::Modified:
            for (int count = run.length; count > 0 && cursor != mirror.end() && source != sourceEnd; --count) {
                ++cursor;
                ++source;
                ++position;
                skipHoles();
            }
            for (int count = run.length; count < 0 && cursor != mirror.begin() && source != std::begin(children);) {
                --cursor;
                if (!holes.empty() && isHole(cursor))
                    continue;
                --source;
                --position;
                ++count;
            }
            break;
        case IndexChangeList::Removed:
            for (int i = 0; i < run.length && cursor != mirror.end(); ++i) {
                removed(*cursor, position);
                cursor = mirror.erase(cursor);
                skipHoles();
            }
            break;
        case IndexChangeList::Inserted:
            for (int i = 0; i < run.length && source != sourceEnd; ++i, ++source) {
                const Node node = mirror.insert(cursor, create(*source, position));
                if constexpr (!std::is_null_pointer_v<std::decay_t<Inserted>>)
                    inserted(*source, *node, position);
                ++position;
            }
            break;
        case IndexChangeList::MovedFrom: {
            if (cursor == mirror.end())
                break;
            auto arrival = std::find_if(here.begin(), here.end(), [thisRun](const Here& record) {
                return record.partnerRun == thisRun;
            });
            if (arrival == here.end()) {
                away.push_back({thisRun + run.partner, cursor});
                ++cursor;
                ++position;
                break;
            }
            const std::size_t from = position;
            const Node node = arrival->hole;
            *node = std::move(*cursor);
            holes.erase(std::find(holes.begin(), holes.end(), node));
            cursor = mirror.erase(cursor);
            ++position;
            const Child child = arrival->child;
            here.erase(arrival);
            if constexpr (!std::is_null_pointer_v<std::decay_t<Moved>>)
                moved(*child, *node, from, positionOf(node));
            break;
        }
        case IndexChangeList::MovedTo: {
            if (source == sourceEnd)
                break;
            auto origin = std::find_if(away.begin(), away.end(), [thisRun](const Away& record) {
                return record.partnerRun == thisRun;
            });
            if (origin == away.end()) {
                holes.push_back(mirror.insert(cursor, Value{}));
                here.push_back({thisRun + run.partner, holes.back(), source});
            } else {
                const Node node = origin->node;
                away.erase(origin);
                const std::size_t from = positionOf(node);
                mirror.splice(cursor, mirror, node);
                if constexpr (!std::is_null_pointer_v<std::decay_t<Moved>>)
                    moved(*source, *node, from, position - 1);
            }
            ++source;
            break;
        }
        default:
            break;
        }
    }
    // A script whose move halves do not pair leaves holes: they stand for nothing.
    for (const Node hole : holes)
        mirror.erase(hole);
}

} // namespace Zelk::Data
