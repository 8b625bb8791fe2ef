#include "data/listener/IndexChangeList.h"

#include <algorithm>
#include <iterator>

namespace Zelk::Data {

namespace {

bool isMoveKind(int kind)
{
    return kind == IndexChangeList::MovedFrom || kind == IndexChangeList::MovedTo;
}

} // namespace

IndexChangeList::IndexChangeList(int count)
{
    if (count > 0)
        m_runs.push_back({Inserted, count, 0});
}

int IndexChangeList::indexOf(Iterator run)
{
    return static_cast<int>(std::distance(m_runs.begin(), run));
}

IndexChangeList::Iterator IndexChangeList::partnerOf(Iterator run)
{
    return std::next(run, run->partner);
}

void IndexChangeList::pair(Iterator from, Iterator to)
{
    const int distance = indexOf(to) - indexOf(from);
    from->partner = distance;
    to->partner = -distance;
}

// Keeps every move pair pointing at its partner when a run enters at index k.
IndexChangeList::Iterator IndexChangeList::insertRun(Iterator before, Run run)
{
    const int k = indexOf(before);
    int i = 0;
    for (Run& r : m_runs) {
        if (isMoveKind(r.kind) && r.partner != 0) {
            const int j = i + r.partner;
            if (i < k && j >= k)
                ++r.partner;
            else if (i >= k && j < k)
                --r.partner;
        }
        ++i;
    }
    return m_runs.insert(before, run);
}

IndexChangeList::Iterator IndexChangeList::eraseRun(Iterator run)
{
    const int k = indexOf(run);
    int i = 0;
    for (Run& r : m_runs) {
        if (i != k && isMoveKind(r.kind) && r.partner != 0) {
            const int j = i + r.partner;
            if (i < k && j > k)
                --r.partner;
            else if (i > k && j < k)
                ++r.partner;
        }
        ++i;
    }
    return m_runs.erase(run);
}

IndexChangeList::Location IndexChangeList::locate(int position)
{
    int c = 0;
    int p = position;
    for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
        switch (it->kind) {
        case Inserted:
        case MovedTo:
            if (p < c + it->length)
                return {it, p - c};
            p -= it->length;
            break;
        case Removed:
        case MovedFrom:
            p += it->length;
            c += it->length;
            break;
        default: // Keep, Modified
            if (p < c + it->length)
                return {it, p - c};
            c += it->length;
            break;
        }
    }
    return {m_runs.end(), std::max(0, p - c)};
}

IndexChangeList::Iterator IndexChangeList::splitAt(const Location& location)
{
    if (location.offset <= 0)
        return location.run;
    if (location.run == m_runs.end()) {
        insertRun(m_runs.end(), {Keep, location.offset, 0});
        return m_runs.end();
    }
    insertRun(location.run, {location.run->kind, location.offset, 0});
    location.run->length -= location.offset;
    return location.run;
}

void IndexChangeList::addInsertion(int position, int count)
{
    if (count <= 0)
        return;
    const Location location = locate(position);
    if (location.run != m_runs.end() && location.run->kind == Inserted) {
        location.run->length += count;
        return;
    }
    insertRun(splitAt(location), {Inserted, count, 0});
}

void IndexChangeList::addRemoval(int position, int count)
{
    if (count <= 0)
        return;
    auto it = splitAt(locate(position));
    int remaining = count;
    // Old elements removed so far that still need a Removed run. A MovedFrom run met on
    // the way gets the removals before it, so the old sequence stays in order.
    int pending = 0;
    while (it != m_runs.end() && (remaining > 0 || it->kind == Removed)) {
        switch (it->kind) {
        case Removed:
            pending += it->length;
            it = eraseRun(it);
            break;
        case MovedFrom:
            if (pending > 0) {
                insertRun(it, {Removed, pending, 0});
                pending = 0;
            }
            ++it;
            break;
        case MovedTo: {
            // The moved element is removed: record the removal at its old place.
            --remaining;
            auto from = partnerOf(it);
            from->kind = Removed;
            from->partner = 0;
            auto next = std::next(from);
            if (next != m_runs.end() && next->kind == Removed) {
                from->length += next->length;
                eraseRun(next);
            }
            if (from != m_runs.begin() && it != m_runs.begin()) {
                auto previous = std::prev(from);
                if (previous->kind == Removed) {
                    previous->length += from->length;
                    eraseRun(from);
                }
            }
            it = eraseRun(it);
            break;
        }
        default: { // Keep, Modified, Inserted
            const int taken = std::min(remaining, it->length);
            it->length -= taken;
            remaining -= taken;
            if (it->kind != Inserted)
                pending += taken; // removing our own insertions just cancels them
            if (it->length == 0)
                it = eraseRun(it);
            break;
        }
        }
    }
    const int removals = pending + remaining;
    if (removals > 0)
        insertRun(it, {Removed, removals, 0});
}

void IndexChangeList::addModification(int position, int count)
{
    if (count <= 0)
        return;
    const Location location = locate(position);
    auto it = location.run;
    int n = count;
    if (location.offset > 0) {
        if (it != m_runs.end() && it->kind != Keep)
            n += location.offset;
        else
            it = splitAt(location);
    }
    while (n > 0 && it != m_runs.end()) {
        switch (it->kind) {
        case Keep:
            if (it->length <= n) {
                it->kind = Modified;
                if (std::next(it) == m_runs.end()) {
                    it->length = n;
                    n = 0;
                } else {
                    n -= it->length;
                }
                ++it;
            } else {
                insertRun(it, {Modified, n, 0});
                it->length -= n;
                n = 0;
            }
            break;
        case Inserted:
        case Modified:
        case MovedTo:
            n -= std::min(n, it->length);
            ++it;
            break;
        default: // Removed, MovedFrom
            ++it;
            break;
        }
    }
    if (n > 0)
        insertRun(m_runs.end(), {Modified, n, 0});
}

void IndexChangeList::addMove(int position, int offset)
{
    auto it = splitAt(locate(position));
    Iterator from;
    if (it == m_runs.end()) {
        from = insertRun(m_runs.end(), {MovedFrom, 1, 0});
    } else if (it->kind == Inserted) {
        // An element this list inserted is still new where it lands.
        addRemoval(position, 1);
        addInsertion(position + offset, 1);
        return;
    } else if (it->kind == MovedTo) {
        // Moved again: its first source stays the source.
        from = partnerOf(it);
        from->partner = 0;
        eraseRun(it);
    } else if (it->length == 1) { // Keep or Modified
        it->kind = MovedFrom;
        it->partner = 0;
        from = it;
    } else {
        it->length -= 1;
        from = insertRun(it, {MovedFrom, 1, 0});
    }
    auto target = splitAt(locate(position + offset));
    pair(from, insertRun(target, {MovedTo, 1, 0}));
}

void IndexChangeList::walkNewOrder(const std::function<void(const Run& run, int first)>& visit) const
{
    int place = 0;
    for (const Run& run : m_runs) {
        visit(run, place);
        if (run.kind != Removed && run.kind != MovedFrom)
            place += run.length;
    }
}

void IndexChangeList::merge(const IndexChangeList& other)
{
    if (&other == this) {
        const IndexChangeList copy = other;
        merge(copy);
        return;
    }
    // Elements between the two runs of a move that exist at the time the move is replayed.
    auto between = [](Runs::const_iterator first, Runs::const_iterator last) {
        int total = 0;
        for (auto it = std::next(first); it != last; ++it)
            if (it->kind == Keep || it->kind == Removed || it->kind == Modified || it->kind == MovedTo)
                total += it->length;
        return total;
    };
    int s = 0;
    for (auto it = other.m_runs.begin(); it != other.m_runs.end(); ++it) {
        switch (it->kind) {
        case Keep:
            s += it->length;
            break;
        case Removed:
            addRemoval(s, it->length);
            break;
        case Inserted:
            addInsertion(s, it->length);
            s += it->length;
            break;
        case Modified:
            addModification(s, it->length);
            s += it->length;
            break;
        case MovedFrom:
            if (it->partner > 0)
                addMove(s, between(it, std::next(it, it->partner)));
            break;
        case MovedTo:
            if (it->partner > 0) {
                const int t = between(it, std::next(it, it->partner));
                addMove(s + t, -t);
            }
            s += 1;
            break;
        default:
            break;
        }
    }
}

std::string IndexChangeList::toString() const
{
    static const char letters[] = "KRIMFT";
    std::string text;
    for (const Run& run : m_runs) {
        if (!text.empty())
            text += ' ';
        text += (run.kind >= 0 && run.kind <= MovedTo) ? letters[run.kind] : '?';
        text += std::to_string(run.length);
        if (isMoveKind(run.kind)) {
            text += '(';
            if (run.partner >= 0)
                text += '+';
            text += std::to_string(run.partner);
            text += ')';
        }
    }
    return text;
}

} // namespace Zelk::Data
