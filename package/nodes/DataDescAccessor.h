#pragma once
// The single way to the built-in node descriptions, built once on first use.

#include "package/nodes/Filters.h"
#include "package/nodes/functions/Functions.h"

#include <memory>

namespace Zelk::QLMDataControl {

// The single way to the built-in node descriptions, built once on first use and read-only
// afterwards.
class DataDescAccessor
{
public:
    // The process-wide accessor; the first call builds the tables.
    static DataDescAccessor* instance();

    const QLMData::Desc::Filters& getFilters() const;
    const QLMData::Desc::Functions& getFunctions() const;
    // The descriptions offered for insertion: the listed view unless hidden kinds are shown.
    const QLMData::Desc::FilterIndex& getFilterTable() const { return m_filters->getVisibleFilters(); }
    // The parameters common to all filter nodes, and those a graph-input node adds.
    const std::shared_ptr<QLMData::Desc::ParametersSet>& getBaseParameters() const { return m_baseParameters; }
    const std::shared_ptr<QLMData::Desc::ParametersSet>& getInputParameters() const { return m_inputParameters; }

    DataDescAccessor(const DataDescAccessor&) = delete;
    DataDescAccessor& operator=(const DataDescAccessor&) = delete;

private:
    DataDescAccessor();

    std::shared_ptr<QLMData::Desc::Filters> m_filters;
    std::shared_ptr<QLMData::Desc::Functions> m_functions;
    std::shared_ptr<QLMData::Desc::ParametersSet> m_baseParameters;
    std::shared_ptr<QLMData::Desc::ParametersSet> m_inputParameters;
};

} // namespace Zelk::QLMDataControl
