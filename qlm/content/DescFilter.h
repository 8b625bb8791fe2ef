#pragma once

#include "qlm/content/DescParameter.h"

#include <memory>
#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {

// The description of an atomic filter node.
class Filter
{
public:
    std::string identifier;
    int typeId = 0;
    unsigned int outputTypes = 0; // bits of Desc::Type codes
    std::string label;
    std::string helpText;

    // Shares ownership of the set.
    void addParametersSet(std::shared_ptr<ParametersSet> set);
    // The first set with exactly this name; empty when none.
    std::shared_ptr<ParametersSet> getParametersSet(const std::string& name) const;
    // Whether any set has a distinguished parameter.
    bool anyParametersSetLinked() const;
    const std::vector<std::shared_ptr<ParametersSet>>& parametersSets() const { return m_parametersSets; }

private:
    std::vector<std::shared_ptr<ParametersSet>> m_parametersSets;
};

} // namespace Zelk::QLMData::Desc
