#pragma once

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
    // A word a derived class keeps in the same place as the handle list (a data object: its
    // listeners), so that an object with neither, or with one of them, pays one word for both.
    // 0 or odd; kept until changed.
    std::uintptr_t extraWord() const
    {
        const std::uintptr_t state = reinterpret_cast<std::uintptr_t>(m_watchers);
        if (state & OddBit)
            return state;
        return (state & PairBit) ? pair()->extra : 0;
    }
    void setExtraWord(std::uintptr_t extra) const;

private:
    friend class SecuredLink;

    // The handles and an extra word together, where an object has both.
    struct Pair
    {
        SecuredLink* head;
        std::uintptr_t extra;
    };
    static constexpr std::uintptr_t OddBit = 1;
    static constexpr std::uintptr_t PairBit = 2;

    Pair* pair() const { return reinterpret_cast<Pair*>(reinterpret_cast<std::uintptr_t>(m_watchers) & ~PairBit); }
    // Where the first handle is kept, made ready for one more.
    SecuredLink** headForLinking() const;

    // The first handle (or null); an odd value, the extra word alone; with bit 1 set, a Pair.
    mutable SecuredLink* m_watchers = nullptr;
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
