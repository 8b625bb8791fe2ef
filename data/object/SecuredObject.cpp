#include "data/object/SecuredObject.h"

namespace Zelk::Data {

void SecuredLink::reset(SecuredObject* target)
{
    if (target == m_target)
        return;
    unlink();
    link(target);
}

void SecuredLink::link(SecuredObject* target)
{
    m_target = target;
    if (!target)
        return;
    SecuredLink** head = target->headForLinking();
    m_next = *head;
    if (m_next)
        m_next->m_backLink = &m_next;
    m_backLink = head;
    *head = this;
}

void SecuredLink::unlink()
{
    if (m_backLink) {
        if (m_next)
            m_next->m_backLink = m_backLink;
        *m_backLink = m_next;
    }
    m_next = nullptr;
    m_backLink = nullptr;
    m_target = nullptr;
}

SecuredObject::~SecuredObject()
{
    const std::uintptr_t state = reinterpret_cast<std::uintptr_t>(m_watchers);
    if (state & OddBit)
        return;
    Pair* both = (state & PairBit) ? pair() : nullptr;
    SecuredLink*& head = both ? both->head : m_watchers;
    while (SecuredLink* handle = head) {
        head = handle->m_next;
        handle->m_next = nullptr;
        handle->m_backLink = nullptr;
        handle->m_target = nullptr;
    }
    delete both;
}

SecuredLink** SecuredObject::headForLinking() const
{
    const std::uintptr_t state = reinterpret_cast<std::uintptr_t>(m_watchers);
    if (state & OddBit) {
        // The extra word alone: it moves into a pair with the handle list.
        auto* both = new Pair{nullptr, state};
        m_watchers = reinterpret_cast<SecuredLink*>(reinterpret_cast<std::uintptr_t>(both) | PairBit);
        return &both->head;
    }
    return (state & PairBit) ? &pair()->head : &m_watchers;
}

void SecuredObject::setExtraWord(std::uintptr_t extra) const
{
    const std::uintptr_t state = reinterpret_cast<std::uintptr_t>(m_watchers);
    if ((state & OddBit) || !state) {
        m_watchers = reinterpret_cast<SecuredLink*>(extra);
        return;
    }
    if (state & PairBit) {
        Pair* both = pair();
        if (extra) {
            both->extra = extra;
            return;
        }
        // Back to the handle list alone, which the first handle then points at.
        m_watchers = both->head;
        if (m_watchers)
            m_watchers->m_backLink = &m_watchers;
        delete both;
        return;
    }
    if (!extra)
        return;
    auto* both = new Pair{m_watchers, extra};
    both->head->m_backLink = &both->head;
    m_watchers = reinterpret_cast<SecuredLink*>(reinterpret_cast<std::uintptr_t>(both) | PairBit);
}

} // namespace Zelk::Data
