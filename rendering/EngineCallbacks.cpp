/*
 * Answers the engine's calls during a computation: finished outputs, bands of rows, input image
 * locks, cache traffic, timing, progress and errors. The job pointer leads to a ComputeJob, whose
 * functions receive the events; the handle's user data leads to the GraphHandle, which owns the
 * cache and collects errors. Some calls build on earlier ones: a band starting at row 0 changes
 * how that output's completion is reported, an end of profiling needs its begin, and a report of
 * missing system memory waits for the next error on the same thread.
 */
#include "rendering/EngineCallbacks.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "image/surfaces/CachedSurface.h"
#include "image/surfaces/CachedSurfaceMgrComponent.h"
#include "rendering/GraphHandle.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "rendering/engine/EngineImage.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace Dyx::DataRendering {

namespace {

const Zelk::Core::Log::ChannelLogger logChannel("QuelmEngine");

// The steady clock does not follow changes of the system time, so differences stay meaningful; its
// origin is arbitrary. The division drops the rest: 1999 ns gives 1.
std::int64_t nowInMicroseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 1000;
}

// The engine fills the payload as raw memory, so T must have the layout of the engine's value:
// std::array<float, 3> is three floats in a row. The payload starts as zeros.
template <typename T>
OutputValue readValue(QuelmHandle_* handle, uint32_t outputIndex)
{
    T payload{};
    Engine::handleGetOutputs(handle, QUELM_GET_OUTPUTS_VALUE, outputIndex, 1, &payload);
    return Zelk::Module::Value(Zelk::Module::makeDataT<T>(payload));
}

OutputValue readImage(QuelmHandle_* handle, uint32_t outputIndex)
{
    QuelmImage_ image{};
    Engine::handleGetOutputs(handle, QUELM_GET_OUTPUTS_IMAGE, outputIndex, 1, &image);
    // The release function captures the pointer itself, because the image record is a local that
    // is gone when the surface is freed.
    void* const pixels = image.pixels;
    // The engine allocated the pixels through the Malloc callback: they go back through Free.
    std::shared_ptr<Zelk::Surfaces::Surface> surface =
        Engine::surfaceFromImage(image, [pixels] { Engine::alignedFree(pixels); });
    std::shared_ptr<Zelk::Image::Core::CachedSurfaceMgr> manager;
    if (const auto component = Zelk::Core::ComponentsTable::get<Zelk::Image::Core::CachedSurfaceMgrComponent>())
        manager = component->getManager();
    return std::make_shared<Zelk::Image::Core::CachedSurface>(manager, surface);
}

// A default result has index 0 and means that there is no value; the completion callback tests for
// it and then sends no event.
OutputValue readOutput(QuelmHandle_* handle, uint32_t outputIndex, uint32_t valueType)
{
    switch (valueType) {
    case QuelmValueType_Float: return readValue<float>(handle, outputIndex);
    case QuelmValueType_Float2: return readValue<std::array<float, 2>>(handle, outputIndex);
    case QuelmValueType_Float3: return readValue<std::array<float, 3>>(handle, outputIndex);
    case QuelmValueType_Float4: return readValue<std::array<float, 4>>(handle, outputIndex);
    case QuelmValueType_Integer: return readValue<int>(handle, outputIndex);
    case QuelmValueType_Integer2: return readValue<std::array<int, 2>>(handle, outputIndex);
    case QuelmValueType_Integer3: return readValue<std::array<int, 3>>(handle, outputIndex);
    case QuelmValueType_Integer4: return readValue<std::array<int, 4>>(handle, outputIndex);
    case QuelmValueType_Image: return readImage(handle, outputIndex);
    default: return {}; // texts, paths and unknown types carry no value
    }
}

// The engine reports a want of system memory on the thread that found it, right before the
// error it makes of it.
thread_local bool systemMemoryWanting = false;

// Translates the engine's input index into the input's uid, which is the key of the value table.
// inputUser must point to an EngineInputTable; callers test it for null first and also handle a
// null result.
QSharedPointer<EngineInputValue> inputValue(QuelmHandle_* handle, void* inputUser, uint32_t inputIndex)
{
    QuelmInputDesc_ description{};
    Engine::handleGetInputDesc(handle, inputIndex, &description);
    return static_cast<EngineInputTable*>(inputUser)->value(description.uid);
}

} // namespace

void onQuelmCallbackOutOfMemory(QuelmContext_*, int32_t videoMemory)
{
    logChannel.warning(videoMemory != 0 ? QStringLiteral("Out of Video Memory") : QStringLiteral("Out of System Memory"));
    if (videoMemory == 0)
        systemMemoryWanting = true;
}

void onQuelmCallbackError(QuelmHandle_* handle, QuelmContext_*, uint64_t wordCount, const uint32_t* words,
                          const char* message)
{
    QString text = QStringLiteral("Error during rendering");
    if (message)
        text += QStringLiteral(" (%1)").arg(QString::fromUtf8(message));
    if (words) {
        text += QStringLiteral(" - Additional data: ");
        // Eight hexadecimal digits per word, padded with zeros: 255 is written as 0x000000ff.
        for (uint64_t i = 0; i < wordCount; ++i)
            text += QStringLiteral("0x%1 ").arg(words[i], 8, 16, QLatin1Char('0'));
    }
    logChannel.error(text);
    // The handle's owner decides what the error means for its result (an export fails).
    // A handle without its owner has nobody to tell beyond the line above.
    void* userData = nullptr;
    // Reset when the lookup fails, so that nothing a failed call may have written is taken for an
    // owner. Without a handle the pointer is still null.
    if (handle && Engine::handleGetUserData(handle, &userData) != QuelmStatus_Ok)
        userData = nullptr;
    if (userData) {
        auto* owner = static_cast<GraphHandle*>(userData);
        owner->addError(text.toStdString());
        if (systemMemoryWanting)
            owner->addOutOfMemory();
    }
    // Cleared even when there is no owner; otherwise a later, unrelated error on this thread would
    // be reported as a lack of memory.
    systemMemoryWanting = false;
}

// Needs a job with onOutput set, as both are used without a test.
void onQuelmCallbackOutputCompleted(QuelmHandle_* handle, uint32_t outputIndex, void* job)
{
    QuelmOutputDesc_ description{};
    Engine::handleGetOutputDesc(handle, outputIndex, &description);
    const auto* computation = static_cast<const ComputeJob*>(job);
    const auto& asRows = computation->givenAsRows;
    // The listener already has the pixels of an output given in bands, so the event carries an
    // empty value and a true flag, and the image is not read from the engine again.
    if (std::find(asRows.begin(), asRows.end(), outputIndex) != asRows.end()) {
        (*computation->onOutput)(EngineEvents::OutputCompleted{description.uid, {}, true});
    } else if (OutputValue value = readOutput(handle, outputIndex, description.valueType); value.index() != 0) {
        (*computation->onOutput)(EngineEvents::OutputCompleted{description.uid, std::move(value)});
    }
    // Comes last, so that states changed by the reading or by the listener are put back before the
    // engine goes on.
    Engine::contextRestoreStates(Engine::handleGetParentContext(handle));
}

namespace {

// Shared by both row callbacks. The stride field holds the stride of existing rows in one case and
// the requested bytes per row in the other.
EngineEvents::OutputRows outputRowsEvent(QuelmHandle_* handle, uint32_t outputIndex, uint32_t firstRow,
                                         uint32_t rowCount, const QuelmImage_& rows, uint64_t stride, uint32_t opaque)
{
    QuelmOutputDesc_ description{};
    Engine::handleGetOutputDesc(handle, outputIndex, &description);
    // The engine's record has the output's whole height; the event's is the rows'.
    QuelmImage_ band = rows;
    // Changed in a copy, as the engine's record is const. For rows 256 to 319 of an output 2048
    // high, the band gets height 64 while 2048 travels in a field of its own. The row count must
    // fit in 16 bits.
    band.height = uint16_t(rowCount);
    return {description.uid, firstRow, rowCount, rows.height, band, stride, opaque != 0};
}

} // namespace

void onQuelmCallbackOutputRows(QuelmHandle_* handle, uint32_t outputIndex, void* job, uint32_t firstRow,
                               uint32_t rowCount, const QuelmImage_* rows, uint64_t stride, uint32_t opaque)
{
    auto* computation = static_cast<ComputeJob*>(job);
    // The job may have no pointer to a listener, or a pointer to an empty one. The band is then
    // dropped and the output is not listed as given in rows, so its completion still reads the
    // whole value.
    if (!computation || !computation->onOutputRows || !*computation->onOutputRows || !rows)
        return;
    // Listed once per output, at its first row, and before the listener runs; later bands add
    // nothing.
    if (firstRow == 0)
        computation->givenAsRows.push_back(outputIndex);
    (*computation->onOutputRows)(outputRowsEvent(handle, outputIndex, firstRow, rowCount, *rows, stride, opaque));
}

// Asks the listener where the rows should be placed; null means that it offers no place. The
// output is not added to givenAsRows here, since asking for a place delivers no rows.
void* onQuelmCallbackOutputRowsPlace(QuelmHandle_* handle, uint32_t outputIndex, void* job, uint32_t firstRow,
                                     uint32_t rowCount, const QuelmImage_* rows, uint64_t rowBytes, uint32_t opaque)
{
    auto* computation = static_cast<ComputeJob*>(job);
    if (!computation || !computation->onOutputRowsPlace || !*computation->onOutputRowsPlace || !rows)
        return nullptr;
    return (*computation->onOutputRowsPlace)(
        outputRowsEvent(handle, outputIndex, firstRow, rowCount, *rows, rowBytes, opaque));
}

// The texture pointer is written just to refuse, as null, when there is no table, no value or no
// lock. On success it stays as the engine passed it.
void onQuelmCallbackInputImageLock(QuelmHandle_* handle, void* inputUser, uint32_t inputIndex,
                                   QuelmTextureInput_** texture)
{
    if (!inputUser) {
        *texture = nullptr;
        return;
    }
    const QSharedPointer<EngineInputValue> value = inputValue(handle, inputUser, inputIndex);
    // The value's texture record is the one whose address the engine got with the push:
    // the lock refreshes it in place.
    if (!value || !value->lockImage())
        *texture = nullptr;
}

void onQuelmCallbackInputImageUnlock(QuelmHandle_* handle, void* inputUser, uint32_t inputIndex)
{
    if (!inputUser)
        return;
    // The value is looked up afresh by uid, so the table must still hold the one that was locked
    // for the two calls to pair up.
    if (const QSharedPointer<EngineInputValue> value = inputValue(handle, inputUser, inputIndex))
        value->unlockImage();
}

QuelmStatus onQuelmCallbackCache(QuelmHandle_* handle, uint32_t flags, uint32_t blockId, void* data, uint64_t size)
{
    void* userData = nullptr;
    if (Engine::handleGetUserData(handle, &userData) != QuelmStatus_Ok || !userData)
        return QuelmStatus_InvalidArgument;
    EngineCache& cache = static_cast<GraphHandle*>(userData)->cache();
    bool served = true;
    // With both bits set, evict goes before fetch. Release is tested apart so that it can be
    // combined with a fetch: the bytes are copied out first and the block is forgotten afterwards.
    // In the other order the fetch would meet an unknown block.
    if (flags & QUELM_CACHE_EVICT)
        served = cache.evict(blockId, static_cast<const char*>(data), qint64(size));
    else if (flags & QUELM_CACHE_FETCH) {
        QString reason;
        served = cache.fetch(blockId, static_cast<char*>(data), qint64(size), reason);
        // The engine computes a block it cannot have back again: a warning, not an error.
        if (!served)
            logChannel.warning(QStringLiteral("Fail to fetch cache block %1: %2").arg(blockId).arg(reason));
    }
    // Done even after a failed fetch, and without effect on the returned status.
    if (flags & QUELM_CACHE_RELEASE)
        cache.release(blockId);
    return served ? QuelmStatus(QuelmStatus_Ok) : QuelmStatus(QuelmStatus_Internal);
}

void onQuelmCallbackProfiling(QuelmHandle_*, void* job, uint32_t phase, uint32_t index)
{
    auto* computation = static_cast<ComputeJob*>(job);
    // The job points to a single start time, so a second begin before the end would replace the
    // first.
    if (phase == QUELM_PROFILING_BEGIN) {
        *computation->startTime = nowInMicroseconds();
    } else if (phase == QUELM_PROFILING_END && computation->onProfiling && *computation->onProfiling) {
        // Microseconds become seconds for the event: 2500000 gives 2.5.
        const uint64_t elapsed = uint64_t(nowInMicroseconds() - *computation->startTime);
        (*computation->onProfiling)(EngineEvents::ProfilingAvailable{index, float(elapsed) / 1000000.0f});
    }
}

void onQuelmCallbackRowsRendered(QuelmHandle_*, void* job, uint32_t index, uint32_t rowsDone, uint32_t rows)
{
    auto* computation = static_cast<ComputeJob*>(job);
    // Progress is optional: without a job or a listener the report is dropped.
    if (computation && computation->onRows && *computation->onRows)
        (*computation->onRows)(EngineEvents::RowsRendered{index, rowsDone, rows});
}

} // namespace Dyx::DataRendering
