/*
 * Creates the filter, function and parameter-set descriptions together in the constructor, on the
 * first instance() call, and then hands out references into that one object.
 */
#include "package/nodes/DataDescAccessor.h"

#include "package/nodes/BaseParameters.h"

namespace Zelk::QLMDataControl {

DataDescAccessor* DataDescAccessor::instance()
{
    // Built once, even when several threads ask first; kept until the process ends.
    static DataDescAccessor* accessor = new DataDescAccessor;
    return accessor;
}

DataDescAccessor::DataDescAccessor()
    : m_filters(std::make_shared<QLMData::Desc::Filters>())
    , m_functions(std::make_shared<QLMData::Desc::Functions>())
    , m_baseParameters(QLMData::Desc::makeBaseParametersSet())
    , m_inputParameters(QLMData::Desc::makeInputParametersSet())
{
}

const QLMData::Desc::Filters& DataDescAccessor::getFilters() const
{
    // The accessor keeps owning the tables, so callers get a plain reference and must not free it.
    return *m_filters;
}

const QLMData::Desc::Functions& DataDescAccessor::getFunctions() const
{
    return *m_functions;
}

} // namespace Zelk::QLMDataControl
