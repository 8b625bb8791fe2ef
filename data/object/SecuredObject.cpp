/*
 * Threads the handles watching an object into a list headed in a Side made on demand. Linking
 * creates the Side; unlinking or zeroing the extra word frees it once neither handles nor extra
 * word remain. Destroying the object clears the handles still linked.
 */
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
    SecuredLink** head = &target->makeSide().head;
    m_next = *head;
    if (m_next)
        m_next->m_backLink = &m_next;
    // Points at whatever points here, head or the previous handle's m_next, so unlink needs no
    // search.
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
    // Must follow the list repair: removing the last handle nulls head, which lets the Side go.
    if (m_target)
        m_target->dropEmptySide();
    m_next = nullptr;
    m_backLink = nullptr;
    m_target = nullptr;
}

SecuredObject::~SecuredObject()
{
    if (!hasSide())
        return;
    Side* kept = side();
    while (SecuredLink* handle = kept->head) {
        kept->head = handle->m_next;
        handle->m_next = nullptr;
        handle->m_backLink = nullptr;
        handle->m_target = nullptr;
    }
    delete kept;
}

SecuredObject::Side& SecuredObject::makeSide() const
{
    if (hasSide())
        return *side();
    auto* made = new Side{m_state, nullptr, 0};
    // An address 0x1000 is stored as 0x1002; allocation alignment keeps bit 1 free.
    m_state = reinterpret_cast<std::uintptr_t>(made) | SideBit;
    return *made;
}

void SecuredObject::dropEmptySide() const
{
    if (!hasSide())
        return;
    Side* kept = side();
    if (kept->head || kept->extra)
        return;
    m_state = kept->own;
    delete kept;
}

void SecuredObject::setExtraWord(std::uintptr_t extra) const
{
    // Zeroing an unset word must not allocate a Side.
    if (!extra && !hasSide())
        return;
    makeSide().extra = extra;
    if (!extra)
        dropEmptySide();
}

} // namespace Zelk::Data
