#pragma once
// Safe handles: objects that clear every handle watching them when they go.

#include <cstdint>
#include <type_traits>

namespace Zelk::Data {

class SecuredObject;

// Link part of a safe handle: an intrusive, doubly linked list of the handles that watch
// one SecuredObject. When the object goes, every handle in its list is cleared.
class SecuredLink
{
public:
    bool isSet() const { return m_target != nullptr; }

protected:
    SecuredLink() = default;
    explicit SecuredLink(SecuredObject* target) { link(target); }
    SecuredLink(const SecuredLink& other) { link(other.m_target); }
    ~SecuredLink() { unlink(); }

    SecuredLink& operator=(const SecuredLink& other)
    {
        reset(other.m_target);
        return *this;
    }

    void reset(SecuredObject* target);
    SecuredObject* target() const { return m_target; }

private:
    friend class SecuredObject;

    void link(SecuredObject* target);
    void unlink();

    SecuredLink* m_next = nullptr;
    SecuredLink** m_backLink = nullptr;
    SecuredObject* m_target = nullptr;
};

// Target side of safe handles. Its destructor empties every handle that still watches it;
// it deletes nothing.
class SecuredObject
{
public:
    SecuredObject() = default;
    SecuredObject(const SecuredObject&) : SecuredObject() {}
    SecuredObject& operator=(const SecuredObject&) { return *this; }
    virtual ~SecuredObject();

protected:
    // The derived class's own word (a data object: its parent), kept in the object while it
    // has neither handles nor an extra word, so that most data objects pay one word for all
    // three. Its bit 1 must be clear.
    std::uintptr_t ownWord() const { return hasSide() ? side()->own : m_state; }
    void setOwnWord(std::uintptr_t own) const { (hasSide() ? side()->own : m_state) = own; }
    // A second word of the derived class (a data object: its listeners), 0 until set.
    std::uintptr_t extraWord() const { return hasSide() ? side()->extra : 0; }
    void setExtraWord(std::uintptr_t extra) const;

private:
    friend class SecuredLink;

    // What an object with handles or an extra word keeps beside it; gone with the last of them.
    struct Side
    {
        std::uintptr_t own;
        SecuredLink* head;
        std::uintptr_t extra;
    };
    static constexpr std::uintptr_t SideBit = 2;

    bool hasSide() const { return (m_state & SideBit) != 0; }
    Side* side() const { return reinterpret_cast<Side*>(m_state & ~SideBit); }
    Side& makeSide() const;
    // Back to the own word alone once nothing else is kept.
    void dropEmptySide() const;

    // The own word, or with bit 1 set the address of the Side.
    mutable std::uintptr_t m_state = 0;
};

// Typed safe handle. A copy or a move links one more handle to the same target.
template <class T>
class SecuredHandle : public SecuredLink
{
public:
    SecuredHandle() = default;
    SecuredHandle(std::nullptr_t) {}
    SecuredHandle(T* target) : SecuredLink(toSecured(target)) {}
    SecuredHandle(const SecuredHandle& other) : SecuredLink(other) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SecuredHandle(const SecuredHandle<U>& other) : SecuredHandle(static_cast<T*>(other.get()))
    {
    }

    SecuredHandle& operator=(const SecuredHandle& other)
    {
        assign(other.get());
        return *this;
    }
    SecuredHandle& operator=(T* target)
    {
        assign(target);
        return *this;
    }

    // Null once the target is gone.
    T* get() const { return static_cast<T*>(target()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return isSet(); }

    friend bool operator==(const SecuredHandle& a, const SecuredHandle& b) { return a.get() == b.get(); }

private:
    static SecuredObject* toSecured(T* target)
    {
        return const_cast<SecuredObject*>(static_cast<const SecuredObject*>(target));
    }
    void assign(T* target) { reset(toSecured(target)); }
};

// Handle of a data object.
template <class T>
class DataPointerBox : public SecuredHandle<T>
{
public:
    using SecuredHandle<T>::SecuredHandle;
    using SecuredHandle<T>::operator=;
};

// Handle of any other secured object (listeners, modification contexts).
template <class T>
class SecuredPtr : public SecuredHandle<T>
{
public:
    using SecuredHandle<T>::SecuredHandle;
    using SecuredHandle<T>::operator=;
};

} // namespace Zelk::Data
