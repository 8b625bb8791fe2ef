#include "cooker/svg/SvgStyle.h"

namespace Zelk::Cooker::Detail::Svg {

SvgStyleStack::SvgStyleStack(SvgFill* defaultFill)
{
    SvgStyle& root = m_records.emplace_back();
    root.fill = defaultFill;
    m_stack.push_back(&root);
}

void SvgStyleStack::push()
{
    m_stack.push_back(m_stack.back());
}

void SvgStyleStack::pop()
{
    // The root style stays: an unbalanced end tag cannot empty the stack.
    if (m_stack.size() > 1)
        m_stack.pop_back();
}

SvgStyle* SvgStyleStack::editableTop()
{
    if (m_stack.size() >= 2 && m_stack[m_stack.size() - 1] == m_stack[m_stack.size() - 2]) {
        m_records.push_back(*m_stack.back());
        m_stack.back() = &m_records.back();
    }
    return m_stack.back();
}

} // namespace Zelk::Cooker::Detail::Svg
