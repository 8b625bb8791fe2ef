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
    m_next = target->m_watchers;
    if (m_next)
        m_next->m_backLink = &m_next;
    m_backLink = &target->m_watchers;
    target->m_watchers = this;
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
    while (SecuredLink* handle = m_watchers) {
        m_watchers = handle->m_next;
        handle->m_next = nullptr;
        handle->m_backLink = nullptr;
        handle->m_target = nullptr;
    }
}

} // namespace Zelk::Data
