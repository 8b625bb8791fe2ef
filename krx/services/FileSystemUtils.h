#pragma once
// "IKRXFileSystemUtils": the temporary directory, path joining, whole-file reads and atomic
// whole-file replacement. Paths are UTF-8; returned paths are stretchy character arrays
// from the caller's allocator.
#include <cstdint>

#include "krx/ComponentManager.h"
#include "krx/services/Memory.h"

struct KRXFileData {
    uint64_t size;
    void* data;
};

struct IKRXFileSystemUtils {
    char* (*getTempPath)(const KRXAllocator* allocator, const char* name);
    char* (*joinPath)(const KRXAllocator* allocator, const char* first, const char* second);
    int32_t (*readFile)(const char* path, const KRXAllocator* allocator, KRXFileData* out);
    int32_t (*writeFile)(const char* path, const KRXFileData* contents);
};

void krxFileSystemUtilsModuleEntry(const IKRXComponentManager* manager, uint32_t phase);
