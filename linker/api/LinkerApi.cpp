#include "linker/api/LinkerApi.h"

#include "linker/api/ApiHandle.h"
#include "linker/core/LinkerCore.h"
#include "quelm/QuelmPlatforms.h"

#include <array>
#include <new>

namespace Dyx::Linker::Api {

int createContext(Context** context, uint32_t apiVersion, uint32_t platform)
{
    if (!context)
        return InvalidArgument;
    // Major version 1 only: versions up to 0x1FFFF are accepted.
    if ((apiVersion & 0xFFFF0000u) > 0x10000u)
        return ApiVersionTooNew;
    *context = new Context;
    (*context)->apiVersion = apiVersion;
    (*context)->platform = platform;
    return Success;
}

int releaseContext(Context* context)
{
    if (!context)
        return InvalidArgument;
    delete context;
    return Success;
}

int setCallback(Context* context, int slot, AnyCallback callback)
{
    if (!context || slot < 0 || slot >= Context::CallbackCount)
        return InvalidArgument;
    context->callbacks[size_t(slot)] = callback;
    return Success;
}

int setOption(Context* context, int index, uint64_t value)
{
    if (!context || index < 0 || index >= Context::OptionCount)
        return InvalidArgument;
    context->options[size_t(index)] = value;
    return Success;
}

int createHandle(ApiHandle** handle, Context* context)
{
    if (!handle || !context)
        return InvalidArgument;
    *handle = new ApiHandle(*context);
    return Success;
}

int releaseHandle(ApiHandle* handle)
{
    if (!handle)
        return InvalidArgument;
    delete handle;
    return Success;
}

int setUserData(ApiHandle* handle, uint64_t value)
{
    if (!handle)
        return InvalidArgument;
    handle->userData = value;
    return Success;
}

int getUserData(ApiHandle* handle, uint64_t* value)
{
    if (!handle || !value)
        return InvalidArgument;
    *value = handle->userData;
    return Success;
}

int addInput(ApiHandle* handle, const Input* input)
{
    if (!handle || !input)
        return InvalidArgument;
    switch (input->kind) {
    case InputMemory:
        if (!input->pointer)
            return InvalidArgument;
        return handle->addMemory(input->pointer, size_t(input->size), input->tag);
    case InputNarrowPath:
        if (!input->pointer)
            return InvalidArgument;
        return handle->addFile(static_cast<const char*>(input->pointer), input->tag);
    case InputWidePath:
        if (!input->pointer)
            return InvalidArgument;
        return handle->addFileW(static_cast<const char16_t*>(input->pointer), input->tag);
    default:
        return InvalidArgument;
    }
}

int addInputFile(ApiHandle* handle, const char* path)
{
    if (!handle || !path)
        return InvalidArgument;
    return handle->addFile(path, 0);
}

int addInputFileW(ApiHandle* handle, const char16_t* path)
{
    if (!handle || !path)
        return InvalidArgument;
    return handle->addFileW(path, 0);
}

int addInputMemory(ApiHandle* handle, const void* data, size_t size)
{
    if (!handle || !data)
        return InvalidArgument;
    return handle->addMemory(data, size, 0);
}

int link(ApiHandle* handle, const void** data, size_t* size)
{
    if (!handle || !data)
        return InvalidArgument;
    return handle->link(data, size);
}

int getOutputMap(ApiHandle* handle, const void** map, size_t* size, const void* previousMap, size_t previousSize)
{
    if (!handle || !map)
        return InvalidArgument;
    return handle->outputMap(map, size, previousMap, previousSize);
}

int getLinkStatistics(ApiHandle* handle, LinkStatistics* statistics)
{
    if (!handle || !statistics)
        return InvalidArgument;
    *statistics = handle->statistics;
    return Success;
}

int getAssemblyVersion(ApiHandle* handle, int32_t* version)
{
    if (!handle || !version)
        return InvalidArgument;
    *version = handle->linker() ? int32_t(handle->linker()->core.lastVersion()) : 0;
    return Success;
}

void getVersion(VersionInfo* version)
{
    if (!version)
        return;
    *version = VersionInfo{9, 2, 4, "", "Oct 23 2025", 0xB659A815u};
}

const PlatformInfo* getPlatformTable()
{
    static const auto table = [] {
        constexpr size_t rows = sizeof(quelmPlatformRows) / sizeof(quelmPlatformRows[0]);
        std::array<PlatformInfo, rows> built{};
        for (size_t i = 0; i < rows; ++i) {
            const QuelmPlatformRow& row = quelmPlatformRows[i];
            built[i] = {row.id, row.shortName, row.label, row.level};
        }
        return built;
    }();
    return table.data();
}

} // namespace Dyx::Linker::Api
