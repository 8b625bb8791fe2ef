#pragma once
// The listeners that receive data messages: simple, bridging and deaf ones.

#include "data/object/BaseObject.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace Zelk::Data {

class DataMessage;

// Receives the data messages of the objects it is attached to.
class ListenerBase : public SecuredObject
{
public:
    ~ListenerBase() override;

    // True: the object deletes the listener when it is destroyed or loses its listeners.
    virtual bool isOwnedByObject() const = 0;
    virtual ListenerPriority priority() const = 0;
    virtual int messageMask() const = 0;
    virtual void onDataMessage(const DataMessage& message) = 0;
    // Whether the deletion of an object is recorded as its pending message although this
    // listener takes no deletion (see BaseObject::pendingMessage). Bridges, which behaviours
    // and controllers attach to great numbers of objects, answer false: where they are all that
    // watches an object, tearing that object down records nothing.
    virtual bool recordsUnheardDeletions() const { return true; }

private:
    friend class BaseObject;

    // The reference that an object holding this listener as its only one keeps instead of a
    // listener entry: a slot of a process-wide table and the slot's generation, which changes
    // when the listener goes, so that the reference then reads as dead. Bit 0 is set, bit 1
    // clear.
    std::uint64_t inlineReference() const;
    // The listener of a reference; null once it is gone.
    static ListenerBase* fromInlineReference(std::uint64_t reference);

    mutable std::uint32_t m_slot = ~std::uint32_t(0);
};

template <int P, int M>
class ListenerSimple : public ListenerBase
{
public:
    bool isOwnedByObject() const override { return false; }
    ListenerPriority priority() const override { return static_cast<ListenerPriority>(P); }
    int messageMask() const override { return M; }
    void onDataMessage(const DataMessage& message) override { handleMessage(message); }

protected:
    virtual void handleMessage(const DataMessage& message) = 0;
};

// Forwards every message to its callbacks in the order they were connected. Not owned by
// the objects; may be attached to many.
template <int P, int M>
class ListenerBridge : public ListenerBase
{
public:
    using Callback = std::function<void(const DataMessage&)>;

    bool isOwnedByObject() const override { return false; }
    ListenerPriority priority() const override { return static_cast<ListenerPriority>(P); }
    int messageMask() const override { return M; }
    bool recordsUnheardDeletions() const override { return false; }
    void onDataMessage(const DataMessage& message) override
    {
        for (const Callback& callback : m_callbacks)
            callback(message);
    }

    void connect(Callback callback) { m_callbacks.push_back(std::move(callback)); }
    template <class Owner>
    void connect(Owner* owner, void (Owner::*handler)(const DataMessage&))
    {
        m_callbacks.push_back([owner, handler](const DataMessage& message) { (owner->*handler)(message); });
    }

private:
    std::vector<Callback> m_callbacks;
};

// A bridge of one callback, a member function of the object it is a member of: it keeps no
// callback storage, where a bridge's callback list and a callback that holds an object and a
// member function take two blocks of their own. It finds its owner by its distance from it,
// kept in the room its base leaves after the slot, so that it is no larger than the base.
// Controllers follow each of a node's members with one of these: a large graph holds a dozen
// for every node.
template <int P, int M, auto Handler>
class ListenerMethod : public ListenerBase
{
    template <class F>
    struct OwnerOf;
    template <class O>
    struct OwnerOf<void (O::*)(const DataMessage&)>
    {
        using Type = O;
    };

public:
    using Owner = typename OwnerOf<decltype(Handler)>::Type;

    // Throws std::logic_error when the listener does not lie inside its owner.
    explicit ListenerMethod(Owner* owner)
    {
        static_assert(sizeof(ListenerMethod) == sizeof(ListenerBase),
                      "the owner's offset lies in the room the base leaves after its slot");
        const auto* self = reinterpret_cast<const char*>(this);
        const auto* start = reinterpret_cast<const char*>(owner);
        if (self < start || self >= start + sizeof(Owner))
            throw std::logic_error("a ListenerMethod lies outside the owner it calls");
        m_ownerOffset = static_cast<std::uint32_t>(self - start);
    }
    ListenerMethod(const ListenerMethod&) = delete;
    ListenerMethod& operator=(const ListenerMethod&) = delete;

    bool isOwnedByObject() const override { return false; }
    ListenerPriority priority() const override { return static_cast<ListenerPriority>(P); }
    int messageMask() const override { return M; }
    bool recordsUnheardDeletions() const override { return false; }
    void onDataMessage(const DataMessage& message) override
    {
        (reinterpret_cast<Owner*>(reinterpret_cast<char*>(this) - m_ownerOffset)->*Handler)(message);
    }

private:
    std::uint32_t m_ownerOffset = 0;
};

// Takes no message; lives and dies with the object it is attached to.
class ListenerDeaf : public ListenerSimple<5, 0>
{
public:
    bool isOwnedByObject() const override { return true; }

protected:
    void handleMessage(const DataMessage&) override {}
};

} // namespace Zelk::Data
