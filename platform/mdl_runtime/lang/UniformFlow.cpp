#include "platform/mdl_runtime/lang/UniformFlow.h"

namespace mdlrt::lang {

void UniformFlow::startPass()
{
    m_control.clear();
    m_open.clear();
    m_declaredAt.clear();
    m_returned = Uniformity::Uniform;
    m_changed = false;
}

void UniformFlow::raise(Uniformity& at, Uniformity value)
{
    const Uniformity joined = join(at, value);
    m_changed = m_changed || joined != at;
    at = joined;
}

void UniformFlow::declare(int slot)
{
    m_declaredAt[slot] = m_control.size();
    m_slots.emplace(slot, Uniformity::Uniform);
}

Uniformity UniformFlow::slot(int slot) const
{
    const auto it = m_slots.find(slot);
    return it == m_slots.end() ? Uniformity::Uniform : it->second;
}

Uniformity UniformFlow::controlSince(std::size_t depth) const
{
    Uniformity u = Uniformity::Uniform;
    for (std::size_t i = depth; i < m_control.size(); ++i)
        u = join(u, m_control[i]);
    return u;
}

Uniformity UniformFlow::store(int slot, Uniformity value)
{
    const auto declared = m_declaredAt.find(slot);
    const Uniformity stored = join(value, controlSince(declared == m_declaredAt.end() ? 0 : declared->second));
    raise(m_slots[slot], stored);
    return stored;
}

void UniformFlow::enterCondition(Uniformity condition)
{
    m_control.push_back(condition);
}

void UniformFlow::leaveCondition()
{
    m_control.pop_back();
}

void UniformFlow::enterLoop(const ast::Stmt* loop)
{
    m_open.emplace_back(loop, m_control.size());
    m_control.push_back(m_loops[loop]);
}

void UniformFlow::loopCondition(Uniformity condition)
{
    raise(m_loops[m_open.back().first], condition);
    m_control.back() = join(m_control.back(), condition);
}

void UniformFlow::leaveLoop()
{
    m_control.resize(m_open.back().second);
    m_open.pop_back();
}

void UniformFlow::enterSwitch(Uniformity condition)
{
    m_open.emplace_back(nullptr, m_control.size());
    m_control.push_back(condition);
}

void UniformFlow::leaveSwitch()
{
    leaveLoop();
}

void UniformFlow::leaveUnder(const std::pair<const ast::Stmt*, std::size_t>& loop)
{
    if (loop.first)
        raise(m_loops[loop.first], controlSince(loop.second + 1));
}

void UniformFlow::breakOut()
{
    if (!m_open.empty())
        leaveUnder(m_open.back());
}

void UniformFlow::continueLoop()
{
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
        if (it->first) {
            leaveUnder(*it);
            return;
        }
}

void UniformFlow::returnValue(Uniformity value)
{
    m_returned = join(m_returned, value);
}

} // namespace mdlrt::lang
