#include "package/content/descriptions/DescFilter.h"

#include <algorithm>

namespace Zelk::QLMData::Desc {

Filter::Filter(std::string identifier_, int id, unsigned int outputTypes_, unsigned int flags_, std::string label_,
               std::string shortLabel_, std::string description)
    : identifier(std::move(identifier_))
    , typeId(id)
    , outputTypes(outputTypes_)
    , label(std::move(label_))
    , helpText(std::move(description))
    , flags(flags_)
    , shortLabel(std::move(shortLabel_))
{
}

void Filter::addParametersSet(std::shared_ptr<ParametersSet> set)
{
    m_parametersSets.push_back(std::move(set));
}

std::shared_ptr<ParametersSet> Filter::getParametersSet(const std::string& name) const
{
    for (const auto& set : m_parametersSets)
        if (set && set->name() == name)
            return set;
    return {};
}

std::shared_ptr<ParametersSet> Filter::getMainParametersSet() const
{
    return getParametersSet("__main__");
}

bool Filter::anyParametersSetLinked() const
{
    return std::any_of(m_parametersSets.begin(), m_parametersSets.end(),
                       [](const auto& set) { return set && set->distinguishedParameter(); });
}

} // namespace Zelk::QLMData::Desc
