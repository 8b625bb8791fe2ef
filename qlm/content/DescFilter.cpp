/*
 * Keeps a filter's parameter sets in the order they were added and answers queries by scanning
 * them from the front.
 */
#include "qlm/content/DescFilter.h"

#include <algorithm>

namespace Zelk::QLMData::Desc {

void Filter::addParametersSet(std::shared_ptr<ParametersSet> set)
{
    m_parametersSets.push_back(std::move(set));
}

std::shared_ptr<ParametersSet> Filter::getParametersSet(const std::string& name) const
{
    // addParametersSet stores null pointers too, so the entry must be tested before its name is
    // read.
    for (const auto& set : m_parametersSets)
        if (set && set->name() == name)
            return set;
    return {};
}

bool Filter::anyParametersSetLinked() const
{
    return std::any_of(m_parametersSets.begin(), m_parametersSets.end(),
                       [](const auto& set) { return set && set->distinguishedParameter(); });
}

} // namespace Zelk::QLMData::Desc
