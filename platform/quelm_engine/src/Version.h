#pragma once

#include "quelm/QuelmEngineApi.h"

namespace Vornik::QuelmCpu {

// Fills all 64 bytes of the record; loadStatus says whether the caller's API version is
// one this engine serves. Touches nothing else, so any thread may call it at any time.
void fillVersion(QuelmVersion_& version, uint32_t apiVersion);

bool isSupportedApiVersion(uint32_t apiVersion);

} // namespace Vornik::QuelmCpu
