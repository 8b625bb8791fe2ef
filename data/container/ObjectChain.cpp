#include "data/container/ObjectChain.h"

namespace Zelk::Data {

ObjectChain::~ObjectChain()
{
    while (first)
        unlink(first);
}

std::size_t ObjectChain::size() const
{
    std::size_t count = 0;
    for (auto it = begin(); it != end(); ++it)
        ++count;
    return count;
}

void ObjectChain::link(Node* node, Node* before)
{
    if (!first) {
        node->next = node->prev = node;
        first = node;
        return;
    }
    // Before the end is after the last.
    Node* const next = before ? before : first;
    node->next = next;
    node->prev = next->prev;
    next->prev->next = node;
    next->prev = node;
    if (before == first)
        first = node;
}

void ObjectChain::detach(Node* node)
{
    if (node->next == node) {
        first = nullptr;
        return;
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (first == node)
        first = node->next;
}

void ObjectChain::unlink(Node* node)
{
    detach(node);
    delete node;
}

ObjectChain::iterator ObjectChain::insert(const_iterator position, BaseObject* value)
{
    Node* const node = new Node{nullptr, nullptr, value};
    link(node, nodeOf(position));
    return {node, this};
}

ObjectChain::iterator ObjectChain::erase(const_iterator position)
{
    Node* const node = nodeOf(position);
    Node* const next = node->next == first ? nullptr : node->next;
    unlink(node);
    return {next, this};
}

std::list<BaseObject*> ObjectChain::take(const_iterator from, const_iterator to)
{
    std::list<BaseObject*> values;
    while (from != to) {
        values.push_back(*from);
        from = erase(from);
    }
    return values;
}

void ObjectChain::moveBefore(const_iterator position, ObjectChain& source, const_iterator item)
{
    Node* const node = nodeOf(item);
    Node* const before = nodeOf(position);
    if (node == before)
        return;
    // The node itself moves, so its iterators stay.
    source.detach(node);
    link(node, before);
}

} // namespace Zelk::Data
