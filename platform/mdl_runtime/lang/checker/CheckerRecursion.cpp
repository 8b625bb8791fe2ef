// MDL functions and materials do not call themselves, directly or through others: each cycle
// of calls among a module's own definitions is one error at its first definition, naming the
// cycle. (Imports have no cycles, so a call into another module never leads back.)
#include "platform/mdl_runtime/lang/checker/Checker.h"

#include <algorithm>

namespace mdlrt::lang {

namespace {

// The name of a definition without its module: "f(int)", "m".
std::string localName(const SemanticDefinition& def)
{
    const std::string prefix = def.module->mdlName + "::";
    return std::string(def.mdlName().starts_with(prefix) ? def.mdlName().substr(prefix.size()) : def.mdlName());
}

// Strongly connected components of the call graph (Tarjan), each in the order of discovery.
class CallCycles {
public:
    explicit CallCycles(const std::map<const SemanticDefinition*, std::vector<const SemanticDefinition*>>& calls) : m_calls(calls) {}

    // The path of calls from `from` back to itself inside its component.
    std::vector<const SemanticDefinition*> cycleThrough(const SemanticDefinition* from) const
    {
        std::map<const SemanticDefinition*, const SemanticDefinition*> previous;
        std::vector<const SemanticDefinition*> frontier = {from};
        while (!frontier.empty()) {
            std::vector<const SemanticDefinition*> next;
            for (const SemanticDefinition* def : frontier) {
                for (const SemanticDefinition* callee : callsOf(def)) {
                    if (m_component.at(callee) != m_component.at(from) || previous.count(callee))
                        continue;
                    previous[callee] = def;
                    if (callee == from) {
                        std::vector<const SemanticDefinition*> path = {from};
                        for (const SemanticDefinition* at = previous.at(from); at != from; at = previous.at(at))
                            path.push_back(at);
                        path.push_back(from);
                        std::reverse(path.begin() + 1, path.end() - 1);
                        return path;
                    }
                    next.push_back(callee);
                }
            }
            frontier = std::move(next);
        }
        return {};
    }

    void visit(const SemanticDefinition* def)
    {
        if (m_index.count(def))
            return;
        const std::size_t index = m_index.size();
        m_index[def] = index;
        m_low[def] = index;
        m_stack.push_back(def);
        for (const SemanticDefinition* callee : callsOf(def)) {
            if (!m_index.count(callee)) {
                visit(callee);
                m_low[def] = std::min(m_low[def], m_low[callee]);
            } else if (!m_component.count(callee)) {
                m_low[def] = std::min(m_low[def], m_index[callee]);
            }
        }
        if (m_low[def] != index)
            return;
        const SemanticDefinition* member = nullptr;
        do {
            member = m_stack.back();
            m_stack.pop_back();
            m_component[member] = index;
        } while (member != def);
    }

    bool sameComponent(const SemanticDefinition* a, const SemanticDefinition* b) const { return m_component.at(a) == m_component.at(b); }

private:
    const std::vector<const SemanticDefinition*>& callsOf(const SemanticDefinition* def) const
    {
        static const std::vector<const SemanticDefinition*> none;
        const auto it = m_calls.find(def);
        return it == m_calls.end() ? none : it->second;
    }

    const std::map<const SemanticDefinition*, std::vector<const SemanticDefinition*>>& m_calls;
    std::map<const SemanticDefinition*, std::size_t> m_index, m_low, m_component;
    std::vector<const SemanticDefinition*> m_stack;
};

} // namespace

void Checker::refuseRecursion()
{
    CallCycles cycles(m_calls);
    std::vector<const SemanticDefinition*> reported;
    for (const auto& pending : m_pending) {
        // A name of its own: lambdas of clang 14 cannot capture a structured binding.
        SemanticDefinition* def = pending.second;
        cycles.visit(def);
        if (std::any_of(reported.begin(), reported.end(), [&](const SemanticDefinition* r) { return cycles.sameComponent(r, def); }))
            continue;
        const std::vector<const SemanticDefinition*> path = cycles.cycleThrough(def);
        if (path.empty())
            continue;
        std::string shown;
        for (const SemanticDefinition* step : path)
            shown += (shown.empty() ? "" : " -> ") + localName(*step);
        error(def->pos, std::string(def->kind == DefinitionKind::Material ? "material '" : "function '") + localName(*def) +
                            "' calls itself (" + shown + "); MDL functions and materials are not recursive");
        reported.push_back(def);
    }
    m_calls.clear();
}

} // namespace mdlrt::lang
