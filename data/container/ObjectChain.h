#pragma once
// The items of a data list as a one-word circular chain with std::list's iterator rules.

#include <cstddef>
#include <iterator>
#include <list>
#include <type_traits>

namespace Zelk::Data {

class BaseObject;

// The items of a list: a circular chain of nodes held through one word, its first node (null
// when empty). std::list holds three words, and a package has a million lists, three in four
// of them empty. Iterators behave as std::list's: they stay on their item through insertions
// and removals of other items, and end() does not move when the chain grows. size() counts
// the nodes.
class ObjectChain
{
    struct Node
    {
        Node* next;
        Node* prev;
        BaseObject* value;
    };

    template <bool Constant>
    class Iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = BaseObject*;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Constant, BaseObject* const&, BaseObject*&>;
        using pointer = std::conditional_t<Constant, BaseObject* const*, BaseObject**>;

        Iterator() = default;
        // An iterator converts to its constant twin.
        template <bool Other, class = std::enable_if_t<Constant && !Other>>
        Iterator(const Iterator<Other>& other) : node(other.node), chain(other.chain)
        {
        }

        reference operator*() const { return node->value; }
        pointer operator->() const { return &node->value; }
        Iterator& operator++()
        {
            node = node->next == chain->first ? nullptr : node->next;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        Iterator& operator--()
        {
            node = node ? node->prev : chain->first->prev;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator before = *this;
            --*this;
            return before;
        }
        template <bool Other>
        bool operator==(const Iterator<Other>& other) const
        {
            return node == other.node && (node || chain == other.chain);
        }

    private:
        friend class ObjectChain;
        template <bool>
        friend class Iterator;
        Iterator(Node* node, const ObjectChain* chain) : node(node), chain(chain) {}

        Node* node = nullptr;
        const ObjectChain* chain = nullptr;
    };

public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    ObjectChain() = default;
    ObjectChain(const ObjectChain&) = delete;
    ObjectChain& operator=(const ObjectChain&) = delete;
    // The items are the owner's to delete; the nodes go with the chain.
    ~ObjectChain();

    bool empty() const { return !first; }
    std::size_t size() const;
    BaseObject* front() const { return first->value; }

    iterator begin() { return {first, this}; }
    iterator end() { return {nullptr, this}; }
    const_iterator begin() const { return {first, this}; }
    const_iterator end() const { return {nullptr, this}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    iterator insert(const_iterator position, BaseObject* value);
    void pushBack(BaseObject* value) { insert(end(), value); }
    // The iterator after the removed item.
    iterator erase(const_iterator position);
    // Unlinks [from, to) and returns its items in order.
    std::list<BaseObject*> take(const_iterator from, const_iterator to);
    // Moves the item at `item` before `position`. Within one chain every iterator stays valid;
    // from another chain, iterators to the moved item no longer are.
    void moveBefore(const_iterator position, ObjectChain& source, const_iterator item);

private:
    static Node* nodeOf(const_iterator position) { return position.node; }
    // Links node before `before` (null: at the end).
    void link(Node* node, Node* before);
    void detach(Node* node);
    void unlink(Node* node);

    Node* first = nullptr;
};

} // namespace Zelk::Data
