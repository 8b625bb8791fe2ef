#pragma once
// Reference-counted interface frame shared by the MDL runtime and its callers.
// Every interface carries a 128-bit id; get_interface() views an object as another
// interface by id, and every pointer handed out carries one reference for the caller.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mi {

using Sint8 = std::int8_t;
using Sint32 = std::int32_t;
using Uint32 = std::uint32_t;
using Sint64 = std::int64_t;
using Uint64 = std::uint64_t;
using Size = std::size_t;
using Float32 = float;
using Float64 = double;

namespace base {

struct Uuid {
    Uint32 word1 = 0;
    Uint32 word2 = 0;
    Uint32 word3 = 0;
    Uint32 word4 = 0;
    constexpr bool operator==(const Uuid&) const = default;
};

// Builds an id from its registry spelling {aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}.
constexpr Uuid makeUuid(Uint32 a, std::uint16_t b, std::uint16_t c, std::uint16_t d, Uint64 e)
{
    return Uuid{a, (Uint32(b) << 16) | c, (Uint32(d) << 16) | Uint32(e >> 32), Uint32(e & 0xFFFFFFFFu)};
}

class IInterface {
public:
    static constexpr Uuid IID() { return Uuid{}; }

    virtual Uint32 retain() const = 0;
    virtual Uint32 release() const = 0;
    virtual const IInterface* get_interface(const Uuid& interfaceId) const = 0;
    virtual IInterface* get_interface(const Uuid& interfaceId) = 0;
    virtual Uuid get_iid() const = 0;

    template <class T>
    const T* get_interface() const { return static_cast<const T*>(get_interface(T::IID())); }
    template <class T>
    T* get_interface() { return static_cast<T*>(get_interface(T::IID())); }

protected:
    virtual ~IInterface() = default;
};

// Declares an interface's id and the interface it derives from.
#define MI_INTERFACE_ID(ParentType, a, b, c, d, e) \
    using Parent = ParentType; \
    static constexpr ::mi::base::Uuid IID() { return ::mi::base::makeUuid(a, b, c, d, e); }

// True when `id` names T or one of the interfaces T derives from (its Parent chain).
template <class T>
constexpr bool interfaceMatches(const Uuid& id)
{
    if (id == T::IID())
        return true;
    if constexpr (requires { typename T::Parent; })
        return interfaceMatches<typename T::Parent>(id);
    else
        return false;
}

// Holds one reference; releases it when it goes.
template <class T>
class Handle {
public:
    Handle() = default;
    // Takes over the reference that came with `p` (as returned by the runtime).
    explicit Handle(T* p) : m_p(p) {}
    Handle(const Handle& other) : m_p(other.m_p) { if (m_p) m_p->retain(); }
    Handle(Handle&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    template <class U>
    Handle(const Handle<U>& other) : m_p(other.get()) { if (m_p) m_p->retain(); }
    ~Handle() { if (m_p) m_p->release(); }

    Handle& operator=(Handle other) noexcept { std::swap(m_p, other.m_p); return *this; }

    void reset() { Handle().swap(*this); }
    void swap(Handle& other) noexcept { std::swap(m_p, other.m_p); }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    bool is_valid_interface() const { return m_p != nullptr; }
    explicit operator bool() const { return m_p != nullptr; }
    // Hands the reference to the caller.
    T* extract() { T* p = m_p; m_p = nullptr; return p; }

    template <class U>
    Handle<U> get_interface() const
    {
        return Handle<U>(m_p ? m_p->template get_interface<U>() : nullptr);
    }

private:
    T* m_p = nullptr;
};

// Takes a new reference on `p` (for pointers the caller does not own).
template <class T>
Handle<T> make_handle_dup(T* p)
{
    if (p)
        p->retain();
    return Handle<T>(p);
}

template <class T>
Handle<T> make_handle(T* p) { return Handle<T>(p); }

namespace detail {

class RefCount {
protected:
    Uint32 retainRef() const { return ++m_count; }
    Uint32 releaseRef() const { return --m_count; }

private:
    mutable std::atomic<Uint32> m_count{1};
};

} // namespace detail

// Implements the reference count and the id lookup of one interface.
template <class I>
class Interface_implement : public I, private detail::RefCount {
public:
    Uint32 retain() const override { return retainRef(); }
    Uint32 release() const override
    {
        const Uint32 left = releaseRef();
        if (left == 0)
            delete this;
        return left;
    }
    const IInterface* get_interface(const Uuid& id) const override
    {
        if (!interfaceMatches<I>(id))
            return nullptr;
        retain();
        return static_cast<const I*>(this);
    }
    IInterface* get_interface(const Uuid& id) override
    {
        if (!interfaceMatches<I>(id))
            return nullptr;
        retain();
        return static_cast<I*>(this);
    }
    Uuid get_iid() const override { return I::IID(); }
    using I::get_interface;

protected:
    ~Interface_implement() override = default;
};

// Implements two interfaces on one object; the first one is the object's main face.
template <class I1, class I2>
class Interface_implement_2 : public I1, public I2, private detail::RefCount {
public:
    Uint32 retain() const override { return retainRef(); }
    Uint32 release() const override
    {
        const Uint32 left = releaseRef();
        if (left == 0)
            delete this;
        return left;
    }
    const IInterface* get_interface(const Uuid& id) const override
    {
        return const_cast<Interface_implement_2*>(this)->get_interface(id);
    }
    IInterface* get_interface(const Uuid& id) override
    {
        IInterface* result = nullptr;
        if (interfaceMatches<I1>(id))
            result = static_cast<I1*>(this);
        else if (interfaceMatches<I2>(id))
            result = static_cast<I2*>(this);
        if (result)
            retain();
        return result;
    }
    Uuid get_iid() const override { return I1::IID(); }

    template <class T>
    const T* get_interface() const { return static_cast<const T*>(get_interface(T::IID())); }
    template <class T>
    T* get_interface() { return static_cast<T*>(get_interface(T::IID())); }

protected:
    ~Interface_implement_2() override = default;
};

enum Message_severity : Uint32 {
    MESSAGE_SEVERITY_FATAL = 0,
    MESSAGE_SEVERITY_ERROR = 1,
    MESSAGE_SEVERITY_WARNING = 2,
    MESSAGE_SEVERITY_INFO = 3,
    MESSAGE_SEVERITY_VERBOSE = 4,
    MESSAGE_SEVERITY_DEBUG = 5
};

// Details that come with a log message (kept small: which element it concerns).
struct Message_details {
    const char* element = nullptr;
};

// Implemented by the caller; the runtime may call it from any thread.
class ILogger : public IInterface {
public:
    MI_INTERFACE_ID(IInterface, 0x4AFBF19A, 0x5FB7, 0x4422, 0xAE4B, 0x2513062C305FULL)

    virtual void message(Message_severity level, const char* moduleCategory, const Message_details& details,
                         const char* message) = 0;
    virtual void message(Message_severity level, const char* moduleCategory, const char* text)
    {
        message(level, moduleCategory, Message_details{}, text);
    }
};

} // namespace base
} // namespace mi
