#pragma once
// The description's base parameters, which every graph and node structure of a test is made with.

#include "package/nodes/DataDescAccessor.h"

namespace Zelk::Cooker::Fixtures {

inline const QLMData::Desc::ParametersSet* baseParameters()
{
    return QLMDataControl::DataDescAccessor::instance()->getBaseParameters().get();
}

} // namespace Zelk::Cooker::Fixtures
