#include "linker/api/LinkerApi.h"

#include "linker/api/ApiHandle.h"
#include "linker/core/LinkerCore.h"
#include "quelm/QuelmPlatforms.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>

namespace Dyx::Linker::Api {

namespace {

bool knownPlatform(uint32_t platform)
{
    for (const QuelmPlatformRow* row = quelmPlatformRows; row->id != 0; ++row)
        if (uint32_t(row->id) == platform)
            return true;
    return false;
}

} // namespace

int createContext(LinkerContext** context, uint32_t apiVersion, uint32_t platform)
{
    if (!context)
        return InvalidArgument;
    // Major version 1 only: versions up to 0x1FFFF are accepted.
    if ((apiVersion & 0xFFFF0000u) > 0x10000u)
        return ApiVersionTooNew;
    // Every row of the platform table has a code target; an id outside it would link for
    // nothing the predicates know, so it is refused here instead of yielding a buffer no
    // engine runs.
    if (!knownPlatform(platform))
        return InvalidArgument;
    *context = new LinkerContext;
    (*context)->apiVersion = apiVersion;
    (*context)->platform = platform;
    return Success;
}

int releaseContext(LinkerContext* context)
{
    if (!context)
        return InvalidArgument;
    delete context;
    return Success;
}

int setCallback(LinkerContext* context, int slot, AnyCallback callback)
{
    if (!context || slot < 0 || slot >= LinkerContext::CallbackCount)
        return InvalidArgument;
    context->callbacks[size_t(slot)] = callback;
    return Success;
}

int setOption(LinkerContext* context, int index, uint64_t value)
{
    if (!context || index < 0 || index >= LinkerContext::OptionCount)
        return InvalidArgument;
    context->options[size_t(index)] = value;
    return Success;
}

int createHandle(ApiHandle** handle, LinkerContext* context)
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

int selectOutput(ApiHandle* handle, int mode, uint32_t uid)
{
    if (!handle || mode < 0 || mode > 2)
        return InvalidArgument;
    const bool everyOutputOff = mode == 2 || (mode == 0 && uid == 0);
    Detail::Linker* linker = handle->linker();
    if (!linker) {
        if (!everyOutputOff)
            return NeedsLinker;
        // Applied when the next input creates the linker.
        handle->deselectAllPending = true;
        return Success;
    }
    return linker->core.selectOutput(mode == 1, everyOutputOff ? 0 : uid) ? Success : NeedsLinker;
}

int connectInput(ApiHandle* handle, uint32_t inputUid, uint32_t outputUid)
{
    if (!handle || inputUid == 0 || outputUid == 0)
        return InvalidArgument;
    Detail::Linker* linker = handle->linker();
    return linker ? linker->core.connect(inputUid, outputUid) : NeedsLinker;
}

int setInputValue(ApiHandle* handle, uint32_t inputUid, const void* value16Bytes)
{
    if (!handle || inputUid == 0)
        return InvalidArgument;
    Detail::Linker* linker = handle->linker();
    if (!linker)
        return NeedsLinker;
    std::array<uint32_t, 4> words{};
    if (value16Bytes)
        std::memcpy(words.data(), value16Bytes, sizeof(words));
    return linker->core.setInputValue(inputUid, value16Bytes ? &words : nullptr);
}

int aliasInput(ApiHandle* handle, uint32_t inputUid, uint32_t followerUid)
{
    if (!handle || inputUid == 0 || followerUid == 0 || inputUid == followerUid)
        return InvalidArgument;
    Detail::Linker* linker = handle->linker();
    return linker ? linker->core.aliasInput(inputUid, followerUid) : NeedsLinker;
}

int addComposedOutputDesc(ApiHandle* handle, uint32_t* uid, const ComposedOutputDesc* desc)
{
    if (!handle || !uid || !desc)
        return InvalidArgument;
    if (desc->mode > 3 || (desc->width > 0) != (desc->height > 0))
        return InvalidArgument;
    if (desc->wholeSource == 0 && (desc->formatHigh < 0 || desc->formatLow < 0 || desc->explicitChannels == 0))
        return NoWholeSource;
    Detail::Linker* linker = handle->linker();
    if (!linker)
        return NeedsLinker;
    const std::optional<uint32_t> added = linker->core.addComposedOutput(*desc);
    if (!added)
        return NeedsLinker;
    *uid = *added;
    return Success;
}

int addComposedOutput(ApiHandle* handle, uint32_t* uid, int32_t formatHigh, int32_t formatLow, int32_t mode,
                      const void* channels68Bytes)
{
    if (!channels68Bytes)
        return InvalidArgument;
    if (!handle || !uid || mode > 3)
        return InvalidArgument;
    if (formatHigh < 0 || formatLow < 0)
        return NoWholeSource;
    ComposedOutputDesc desc{};
    desc.formatHigh = formatHigh;
    desc.formatLow = formatLow;
    desc.mode = mode;
    desc.width = -1;
    desc.height = -1;
    desc.explicitChannels = 1;
    desc.wholeSource = 0;
    constexpr size_t channelsStart = offsetof(ComposedOutputDesc, channels);
    static_assert(sizeof(ComposedOutputDesc) - channelsStart == 68);
    std::memcpy(reinterpret_cast<unsigned char*>(&desc) + channelsStart, channels68Bytes, 68);
    return addComposedOutputDesc(handle, uid, &desc);
}

int setOutputFormat(ApiHandle* handle, uint32_t outputUid, int32_t high, int32_t low)
{
    if (!handle || outputUid == 0)
        return InvalidArgument;
    Detail::Linker* linker = handle->linker();
    if (!linker)
        return NeedsLinker;
    return linker->core.setOutputFormat(outputUid, high, low) ? Success : NeedsLinker;
}

int link(ApiHandle* handle, const void** data, size_t* size)
{
    if (!handle || !data)
        return InvalidArgument;
    return handle->link(data, size);
}

int takeLinked(ApiHandle* handle, void** data, size_t* size)
{
    if (!handle || !data || !size)
        return InvalidArgument;
    return handle->takeLinked(data, size);
}

void releaseLinked(void* data)
{
    Detail::ByteBuffer::freeBlock(static_cast<uint8_t*>(data));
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
