#pragma once
// The version record and the once-per-process self-test of whether native code can run.

#include "quelm/QuelmEngineApi.h"

namespace Vornik::QuelmCpu {

// Fills all 64 bytes of the record; loadStatus is 1 when this process cannot run native
// code (executableMemoryWorks), else it says whether the caller's API version is one this
// engine serves. Touches nothing else, so any thread may call it at any time.
void fillVersion(QuelmVersion_& version, uint32_t apiVersion);
// The same with the self-test's answer given.
void fillVersion(QuelmVersion_& version, uint32_t apiVersion, bool nativeCodeRuns);

// Self-test, run once per process: maps one page, writes a `ret` into it, makes it
// read-execute and calls it. False when the system refuses (a no-exec policy), so the back
// end shows as unusable instead of failing on the first function it runs.
bool executableMemoryWorks();

bool isSupportedApiVersion(uint32_t apiVersion);

} // namespace Vornik::QuelmCpu
