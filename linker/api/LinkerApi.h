#pragma once
// The graph linker's C interface: contexts, handles, result codes, records and callbacks.

#include "linker/api/LinkerRecords.h"

#include <cstddef>
#include <cstdint>

// The graph linker's C interface: opaque contexts and handles, integer result codes,
// records by pointer, callbacks as function pointers. Names handed to callbacks and wide
// paths are zero-terminated UTF-16 (char16_t) on every platform.
namespace Dyx::Linker::Api {

struct LinkerContext;
class ApiHandle;

using AnyCallback = void (*)();
// Slot 1: once per message at the end of link.
using MessageCallback = void (*)(ApiHandle* handle, unsigned severity, const char* text);
// Slot 2: an assembly description member (name without ".xml", whole text).
using DescriptionCallback = void (*)(ApiHandle* handle, const char16_t* name, const char* text);
// Slot 3: an assembly member added (name without ".qlmasm"); slot 5: a resource member (its
// file name); slot 6: a resource member (its path below the archive's content folder).
using MemberCallback = void (*)(ApiHandle* handle, const char16_t* name, const void* data, size_t size);
// Slot 4: a uid collision resolved (kind 0 output, 1 input); the result is ignored.
using CollisionCallback = int (*)(ApiHandle* handle, unsigned kind, unsigned oldUid, unsigned newUid);

enum CallbackSlot : int {
    MessageSlot = 1,
    DescriptionSlot = 2,
    AssemblySlot = 3,
    CollisionSlot = 4,
    ResourceSlot = 5,
    ResourcePathSlot = 6,
};

[[nodiscard]] int createContext(LinkerContext** context, uint32_t apiVersion, uint32_t platform);
int releaseContext(LinkerContext* context);
[[nodiscard]] int setCallback(LinkerContext* context, int slot, AnyCallback callback);
[[nodiscard]] int setOption(LinkerContext* context, int index, uint64_t value);

[[nodiscard]] int createHandle(ApiHandle** handle, LinkerContext* context);
int releaseHandle(ApiHandle* handle);
int setUserData(ApiHandle* handle, uint64_t value);
int getUserData(ApiHandle* handle, uint64_t* value);

[[nodiscard]] int addInput(ApiHandle* handle, const Input* input);
[[nodiscard]] int addInputFile(ApiHandle* handle, const char* path);
[[nodiscard]] int addInputFileW(ApiHandle* handle, const char16_t* path);
[[nodiscard]] int addInputMemory(ApiHandle* handle, const void* data, size_t size);

// Graph wiring, between the inputs and the link; each needs a linker (12 without one).
// Mode 0 turns output uid off (uid 0: every output), 1 turns it on, 2 turns every output off.
[[nodiscard]] int selectOutput(ApiHandle* handle, int mode, uint32_t uid);
[[nodiscard]] int connectInput(ApiHandle* handle, uint32_t inputUid, uint32_t outputUid);
// A null value records that the input has no value (it keeps its default).
[[nodiscard]] int setInputValue(ApiHandle* handle, uint32_t inputUid, const void* value16Bytes);
// The follower takes whatever the first input gets.
[[nodiscard]] int aliasInput(ApiHandle* handle, uint32_t inputUid, uint32_t followerUid);
[[nodiscard]] int addComposedOutputDesc(ApiHandle* handle, uint32_t* uid, const ComposedOutputDesc* desc);
// The 68 bytes are words 7 to 23 of a descriptor (four channel sources and useRanges).
[[nodiscard]] int addComposedOutput(ApiHandle* handle, uint32_t* uid, int32_t formatHigh, int32_t formatLow, int32_t mode,
                      const void* channels68Bytes);
[[nodiscard]] int setOutputFormat(ApiHandle* handle, uint32_t outputUid, int32_t high, int32_t low);

[[nodiscard]] int link(ApiHandle* handle, const void** data, size_t* size);
// Hands the last link's bytes to the caller, who frees them with releaseLinked; the handle
// holds them no more. NothingToLink when there are none or they cannot be handed over
// (then link's bytes stay valid).
[[nodiscard]] int takeLinked(ApiHandle* handle, void** data, size_t* size);
void releaseLinked(void* data);
// previousSize, when not 0, bounds the earlier map (its header must fit inside it).
[[nodiscard]] int getOutputMap(ApiHandle* handle, const void** map, size_t* size, const void* previousMap, size_t previousSize = 0);
[[nodiscard]] int getLinkStatistics(ApiHandle* handle, LinkStatistics* statistics);
[[nodiscard]] int getAssemblyVersion(ApiHandle* handle, int32_t* version);

void getVersion(VersionInfo* version);
// The rows of the platform table; the row with id 0 ends it.
const PlatformInfo* getPlatformTable();

} // namespace Dyx::Linker::Api
