/*
 * Keeps an ordered chain of owned children and reports changes to it. A recorded edit checks its
 * input, relinks the items and calls changed(), and only then adds the list's change records, the
 * undo item and the message, so listeners meet the list in its new order. Insertions meet in
 * recordInsertion, removals in eraseRangeAt and moves within one list in recordMove; moveToList
 * records for two lists itself. The twins without history only relink, call changed() and, for
 * removals, delete the child.
 */
#include "data/container/ContainerList.h"

#include "data/listener/DataMessage.h"
#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"

#include <iterator>

namespace Zelk::Data {

ContainerListBase::~ContainerListBase()
{
    // Deletes the remaining items. The derived part is already destroyed here, so changed()
    // resolves to this class's empty version.
    clearWithoutHistory();
}

bool ContainerListBase::forEachChild(const ChildVisitor& function) const
{
    for (BaseObject* item : m_items)
        if (function(item))
            return true;
    return false;
}

bool ContainerListBase::acceptsChild(const BaseObject*) const
{
    return true;
}

BaseObject* ContainerListBase::at(std::size_t index) const
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it, --index)
        if (index == 0)
            return *it;
    return nullptr;
}

std::int64_t ContainerListBase::indexOf(const BaseObject* child) const
{
    std::int64_t index = 0;
    for (const BaseObject* item : m_items) {
        if (item == child)
            return index;
        ++index;
    }
    return -1;
}

std::size_t ContainerListBase::indexOf(const_iterator position) const
{
    return static_cast<std::size_t>(std::distance(m_items.cbegin(), position));
}

ContainerListBase::iterator ContainerListBase::iteratorAt(std::size_t index)
{
    auto it = m_items.begin();
    for (; it != m_items.end() && index > 0; --index)
        ++it;
    return it;
}

bool ContainerListBase::pushBack(ModificationContext& context, BaseObject* child)
{
    return insertBefore(context, m_items.end(), child);
}

bool ContainerListBase::insert(ModificationContext& context, std::size_t index, BaseObject* child)
{
    return insertBefore(context, iteratorAt(index), child);
}

bool ContainerListBase::insertBefore(ModificationContext& context, iterator position, BaseObject* child)
{
    // A child with a parent already has an owner; linking it here too would give it two.
    if (!child || child->parent())
        return false;
    // Taken before the insertion, which pushes position one place further: inserting before item 1
    // must be recorded as index 1, not 2.
    const std::size_t index = indexOf(position);
    adopt(child);
    m_items.insert(position, child);
    changed();
    recordInsertion(context, index, {child});
    return true;
}

void ContainerListBase::recordInsertion(ModificationContext& context, std::size_t index,
                                        const std::list<BaseObject*>& children)
{
    std::vector<ModificationItem*> records;
    records.reserve(children.size());
    std::size_t position = index;
    // Three children inserted at index 2 get records for 2, 3 and 4, but share one undo item and
    // one message edit (2, 3).
    for (BaseObject* child : children)
        records.push_back(context.addInsertItem(this, child, position++, false));
    context.history().recordListInsert(this, index, children.size());
    IndexChangeList edits;
    edits.addInsertion(static_cast<int>(index), static_cast<int>(children.size()));
    notifyModification(context, Inserted, std::move(records), &edits);
}

bool ContainerListBase::erase(ModificationContext& context, BaseObject* child)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (*it == child) {
            eraseRangeAt(context, indexOf(it), it, std::next(it));
            return true;
        }
    }
    return false;
}

ContainerListBase::iterator ContainerListBase::eraseAt(ModificationContext& context, iterator position)
{
    if (position == m_items.end())
        return position;
    return eraseRangeAt(context, indexOf(position), position, std::next(position));
}

ContainerListBase::iterator ContainerListBase::eraseRange(ModificationContext& context, iterator first, iterator last)
{
    return eraseRangeAt(context, indexOf(first), first, last);
}

bool ContainerListBase::eraseCount(ModificationContext& context, std::size_t index, std::size_t count)
{
    // With 5 items, index 3 and count 2 reach exactly to the end and pass; count 3 is refused
    // whole rather than shortened.
    if (count == 0 || index + count > m_items.size())
        return false;
    auto first = iteratorAt(index);
    eraseRangeAt(context, index, first, std::next(first, static_cast<std::ptrdiff_t>(count)));
    return true;
}

void ContainerListBase::clear(ModificationContext& context)
{
    eraseRangeAt(context, 0, m_items.begin(), m_items.end());
}

ContainerListBase::iterator ContainerListBase::eraseRangeAt(ModificationContext& context, std::size_t index,
                                                            iterator first, iterator last)
{
    if (first == last)
        return last;
    // Every branch is prepared while the whole range is still linked and owned by this list; only
    // then are the children released and taken out.
    for (auto it = first; it != last; ++it)
        prepareBranchToDeletion(context, *it);
    for (auto it = first; it != last; ++it)
        release(*it);
    std::list<BaseObject*> removed = m_items.take(first, last);
    changed();

    std::vector<ModificationItem*> records;
    records.reserve(removed.size());
    // All records carry the same index, since each removal moves the next child down to it:
    // erasing three items from index 2 records 2 three times.
    for (BaseObject* child : removed)
        records.push_back(context.addEraseItem(this, child, index, false));
    // Read now because the list of removed children is moved away below.
    const int count = static_cast<int>(removed.size());
    // From here on the undo item owns the children.
    context.history().recordListErase(this, index, std::move(removed));
    IndexChangeList edits;
    edits.addRemoval(static_cast<int>(index), count);
    notifyModification(context, Removed, std::move(records), &edits);
    return last;
}

bool ContainerListBase::move(ModificationContext& context, std::size_t index, int offset)
{
    const auto size = static_cast<std::int64_t>(m_items.size());
    const auto from = static_cast<std::int64_t>(index);
    // Both the start and the landing place must lie inside the list; a move is refused, not
    // clamped.
    if (offset == 0 || from >= size || from + offset < 0 || from + offset >= size)
        return false;
    auto it = iteratorAt(index);
    BaseObject* child = *it;
    // The chain links the child before the destination, so a forward move must name the item after
    // the landing place. In A B C D, moving B by 1 goes before D, and moving C by -1 goes before
    // B; both give A C B D.
    auto destination = offset > 0 ? std::next(it, offset + 1) : std::prev(it, -offset);
    m_items.moveBefore(destination, m_items, it);
    changed();
    recordMove(context, child, index, offset);
    return true;
}

bool ContainerListBase::moveBefore(ModificationContext& context, iterator from, iterator to)
{
    if (from == m_items.end())
        return false;
    const auto fromIndex = static_cast<std::int64_t>(indexOf(from));
    const auto toIndex = static_cast<std::int64_t>(indexOf(to));
    // The child itself is counted in a forward distance, hence the 1 taken off: from 1 to before 3
    // is an offset of 1. Moving an item before itself or before its successor gives 0 and changes
    // nothing.
    const int offset = static_cast<int>(toIndex - fromIndex - (fromIndex < toIndex ? 1 : 0));
    if (offset == 0)
        return false;
    BaseObject* child = *from;
    m_items.moveBefore(to, m_items, from);
    changed();
    recordMove(context, child, static_cast<std::size_t>(fromIndex), offset);
    return true;
}

void ContainerListBase::recordMove(ModificationContext& context, BaseObject* child, std::size_t index, int offset)
{
    ModificationItem* record = context.addMoveItem(this, child, index, offset);
    // The undo item holds the way back: a move from 1 by 2 lands at 3 and is undone from 3 by -2.
    context.history().recordListMove(this, index + offset, -offset);
    IndexChangeList edits;
    edits.addMove(static_cast<int>(index), offset);
    notifyModification(context, Moved, {record}, &edits);
}

bool ContainerListBase::restoreAt(ModificationContext& context, std::size_t index, std::list<BaseObject*>& children)
{
    if (index > m_items.size() || children.empty())
        return false;
    for (BaseObject* child : children)
        adopt(child);
    // Copied because children is emptied before the insertion is recorded, which still needs the
    // pointers.
    const std::list<BaseObject*> restored = children;
    const iterator position = iteratorAt(index);
    // The position stays on the same item, so inserting A and then B before X gives A B X.
    for (BaseObject* child : children)
        m_items.insert(position, child);
    children.clear();
    changed();
    recordInsertion(context, index, restored);
    return true;
}

bool ContainerListBase::moveToList(ModificationContext& context, ContainerListBase& source, std::size_t sourceIndex,
                                   ContainerListBase& target, std::size_t targetIndex)
{
    // The target index may equal the size, which appends; the source index must name an item.
    if (sourceIndex >= source.size() || targetIndex > target.size())
        return false;
    const bool same = &source == &target;
    auto sourcePosition = source.iteratorAt(sourceIndex);
    BaseObject* child = *sourcePosition;
    target.m_items.moveBefore(target.iteratorAt(targetIndex), source.m_items, sourcePosition);
    source.changed();
    target.changed();
    target.adopt(child);

    // Within one list, taking the child out shifts later places down: from 1 to before 3 lands at
    // 2.
    const std::size_t landing = targetIndex - (same && sourceIndex < targetIndex ? 1 : 0);
    ModificationItem* eraseRecord = context.addEraseItem(&source, child, sourceIndex, true);
    ModificationItem* insertRecord = context.addInsertItem(&target, child, landing, true);
    // The return index is again a place to insert before, counted with the child at its landing
    // place. After a move from 3 to before 1 in the same list, the way back is from 1 to before 4,
    // which lands at 3.
    context.history().recordLongMove(&target, landing, &source,
                                     sourceIndex + (same && targetIndex < sourceIndex ? 1 : 0));
    IndexChangeList removal;
    removal.addRemoval(static_cast<int>(sourceIndex), 1);
    // Both lists are already in their final state when the first message goes out, so a listener
    // to the removal can find the child in the target.
    source.notifyModification(context, Removed, {eraseRecord}, &removal);
    IndexChangeList insertion;
    insertion.addInsertion(static_cast<int>(landing), 1);
    target.notifyModification(context, Inserted, {insertRecord}, &insertion);
    return true;
}

ContainerListBase::iterator ContainerListBase::pushBackWithoutHistory(BaseObject* child)
{
    // A refused child stays with the caller, and the end iterator tells of it.
    if (!child || child->parent())
        return m_items.end();
    adopt(child);
    changed();
    return m_items.insert(m_items.end(), child);
}

void ContainerListBase::clearWithoutHistory()
{
    while (!m_items.empty()) {
        BaseObject* child = m_items.front();
        // Unlinked before it is deleted, so the list holds no dangling pointer while the child's
        // destructor runs.
        m_items.erase(m_items.begin());
        changed();
        delete child;
    }
}

ContainerListBase::iterator ContainerListBase::eraseWithoutHistory(iterator position)
{
    // The position must name an item; unlike eraseAt, the end is not checked for.
    BaseObject* child = *position;
    auto next = m_items.erase(position);
    changed();
    delete child;
    return next;
}

} // namespace Zelk::Data
