#pragma once
// Zone tables of the memory service (normal buddy-allocated region and page-guarded debug form).
#include "krx/services/Memory.h"

namespace Zelk::KRX {

const KRXZoneOps& normalZoneOps();
const KRXZoneOps& debugZoneOps();
const KRXZoneAllocatorFactory& normalZoneAllocatorFactory();
const KRXZoneAllocatorFactory& debugZoneAllocatorFactory();
// A guarded block: ends exactly at an inaccessible page; alignment is not honoured.
void* guardedAllocate(uint64_t size);
void guardedRelease(void* pointer);

} // namespace Zelk::KRX
