// The 28 C entry points of the engine. Each one checks its object pointers against the
// live objects, runs its work inside one catch-all guard, and reports every failure
// through its status and, when a context is known, the Error callback.
#define QUELM_ENGINE_EXPORT __attribute__((visibility("default")))
#include "quelm/QuelmEngineApi.h"

#include "platform/quelm_engine/src/QuelmHandle.h"
#include "platform/quelm_engine/src/LiveObjects.h"
#include "platform/quelm_engine/src/VersionRecord.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"
#include "platform/quelm_engine/src/schedule/Scheduler.h"

#include <memory>
#include <new>
#include <type_traits>

namespace {

using namespace Vornik::QuelmCpu;

// Turns an EngineError into the status an entry point returns, telling the Error callback on the
// way. A successful error object leaves the context untouched, which quelmContextRelease depends
// on: its context is already deleted when this runs.
QuelmStatus report(QuelmContext* context, QuelmHandle_* handle, const EngineError& error)
{
    if (!error.ok() && context)
        context->reportError(handle, error);
    return error.status;
}

QuelmStatus reportFailure(QuelmContext* context, QuelmHandle_* handle, QuelmStatus status, const char* entry,
                          const char* what) noexcept
{
    // Building the message allocates and may itself throw, most likely when memory has just run
    // out. The caller then still gets the original status, only without a callback.
    try {
        return report(context, handle, engineError(status, std::string(entry) + ": " + what));
    } catch (...) {
        return status;
    }
}

// Keeps C++ exceptions from crossing the C interface: everything body throws becomes a status
// here. The handlers call only noexcept reporting functions, so a second failure during reporting
// stays inside as well.
template <class Body>
auto guarded(QuelmContext* context, QuelmHandle_* handle, const char* entry, Body&& body) noexcept -> decltype(body())
{
    using Result = decltype(body());
    const auto failed = [](QuelmStatus status) {
        // An entry point that returns a pointer has no status to give, so its failure value is
        // Result{}, a null pointer.
        if constexpr (std::is_same_v<Result, QuelmStatus>)
            return status;
        else
            return Result{};
    };
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // With a known context, running out of memory is told twice: first to the OutOfMemory
        // callback, then to the Error callback through reportFailure.
        if (context)
            context->reportOutOfMemory();
        return failed(reportFailure(context, handle, QuelmStatus_OutOfMemory, entry, "out of system memory"));
    } catch (const std::exception& exception) {
        return failed(reportFailure(context, handle, QuelmStatus_Internal, entry, exception.what()));
    } catch (...) {
        return failed(reportFailure(context, handle, QuelmStatus_Internal, entry, "unknown failure"));
    }
}

// Runs body on a live context; body returns an EngineError or a status it reported itself.
template <class Body>
QuelmStatus onContext(QuelmContext_* context, const char* entry, Body&& body) noexcept
{
    // Two guards are nested because the pointer is unproven at first. The outer one covers the
    // lookup and has no context to report to; the inner one starts once the context is known to be
    // live and can use its callbacks.
    return guarded(nullptr, nullptr, entry, [&]() -> QuelmStatus {
        // The lookup must come before any dereference. An unknown pointer yields only the status,
        // since there is no context whose callback could be called.
        if (!liveContexts().contains(context))
            return QuelmStatus_InvalidArgument;
        return guarded(context, nullptr, entry, [&]() -> QuelmStatus { return report(context, nullptr, body(*context)); });
    });
}

// The counterpart of onContext for handles: the same lookup and nested guards, with the context
// taken from the handle and the handle passed along to the Error callback.
template <class Body>
QuelmStatus onHandle(QuelmHandle_* handle, const char* entry, Body&& body) noexcept
{
    return guarded(nullptr, nullptr, entry, [&]() -> QuelmStatus {
        if (!liveHandles().contains(handle))
            return QuelmStatus_InvalidArgument;
        // Read before body runs, because body may delete the handle, as quelmHandleRelease does.
        // Afterwards the handle pointer is only passed on and not followed here.
        QuelmContext* context = &handle->context();
        return guarded(context, handle, entry, [&]() -> QuelmStatus {
            // A plain status is returned as it is, for it carries no message or words to deliver.
            // An EngineError goes through report, which calls the Error callback on failure.
            if constexpr (std::is_same_v<decltype(body(*handle)), QuelmStatus>)
                return body(*handle);
            else
                return report(context, handle, body(*handle));
        });
    });
}

// Gives messages such as "null label". The bodies return it like any other EngineError, so a
// missing out pointer reaches the Error callback too.
EngineError nullArgument(const char* what)
{
    return engineError(QuelmStatus_InvalidArgument, std::string("null ") + what);
}

} // namespace

extern "C" {

QuelmStatus quelmGetCurrentVersionImpl(QuelmVersion_* version, uint32_t apiVersion)
{
    // There is no context yet, so a null argument is told by status alone. The call does not judge
    // whether apiVersion is supported; quelmContextInitImpl does that.
    if (!version)
        return QuelmStatus_InvalidArgument;
    fillVersion(*version, apiVersion);
    return QuelmStatus_Ok;
}

QuelmStatus quelmContextInitImpl(QuelmContext_** context, const QuelmDeviceInit_*, uint32_t apiVersion, uint32_t)
{
    // The device record names GPU adapters and renderer slots: nothing a CPU engine uses.
    return guarded(nullptr, nullptr, "quelmContextInitImpl", [&]() -> QuelmStatus {
        if (!context)
            return QuelmStatus_InvalidArgument;
        *context = nullptr;
        // The out pointer has been cleared by now, so a refused version, or an exception further
        // down, leaves the caller with null and not a stale value.
        if (!isSupportedApiVersion(apiVersion))
            return QuelmStatus_UnsupportedApiVersion;
        auto created = std::make_unique<QuelmContext_>();
        // Registration comes while the unique_ptr still owns the context: if add throws, the
        // context is freed. Ownership passes to the caller only after that.
        liveContexts().add(created.get());
        *context = created.release();
        return QuelmStatus_Ok;
    });
}

QuelmStatus quelmContextRelease(QuelmContext_* context)
{
    // A refused release changes nothing: the context stays registered and usable, the status is
    // Busy, and the handle count goes to the Error callback as a data word.
    return onContext(context, "quelmContextRelease", [&](QuelmContext& live) {
        // Releasing under live handles would leave them pointing at freed memory.
        if (const uint32_t handles = live.handleCount(); handles != 0)
            return engineError(QuelmStatus_Busy,
                               formatText("the context still has %u handles and is not released", handles), {handles});
        // Unregistering comes before the delete, so that later calls with this pointer fail their
        // lookup and do not reach freed memory.
        liveContexts().remove(context);
        delete context;
        // Must be a success value, as a failure would make report call into the deleted context.
        return EngineError{};
    });
}

QuelmStatus quelmContextSetCallback(QuelmContext_* context, uint32_t type, QuelmCallbackFn callback)
{
    // An unknown type is reported through the context's own Error callback, if one is installed,
    // with the type as its data word.
    return onContext(context, "quelmContextSetCallback",
                     [&](QuelmContext& live) { return live.setCallback(type, callback); });
}

QuelmStatus quelmContextMemoryFree(QuelmContext_* context, uint64_t bytesToKeep)
{
    return onContext(context, "quelmContextMemoryFree", [&](QuelmContext& live) {
        live.trimResults(bytesToKeep);
        return EngineError{};
    });
}

// The context is still looked up, so an unknown pointer gives InvalidArgument and not Ok.
QuelmStatus quelmContextRestoreStates(QuelmContext_* context)
{
    // Graphics-device states are a GPU matter; a CPU context has none to restore.
    return onContext(context, "quelmContextRestoreStates", [](QuelmContext&) { return EngineError{}; });
}

// The argument is not examined: the answer is null for a live, released or null context alike.
void* quelmContextGetOpaqueGraphicsDevice(QuelmContext_*)
{
    return nullptr; // a CPU engine has no graphics device
}

QuelmStatus quelmHandleInit(QuelmHandle_** handle, QuelmContext_* context, const void* linked, uint64_t linkedSize,
                            const QuelmHardResources_* hardResources)
{
    // Checked before the context, because the next step writes through it. From then on a failure
    // of any kind leaves the caller's handle null.
    if (!handle)
        return QuelmStatus_InvalidArgument;
    *handle = nullptr;
    return onContext(context, "quelmHandleInit", [&](QuelmContext& live) {
        // On the heap from the start: the functions and nodes made from it may refer to it.
        auto graph = std::make_unique<LinkedGraph>();
        // The steps build on one another: the functions and the nodes are both made from the
        // parsed graph. Nothing is published until all three exist, so an early return only has to
        // let the locals free what was built.
        if (EngineError error = parseLinkedGraph(linked, linkedSize, *graph); !error.ok())
            return error;
        // Declared after graph, so on an early return it is destroyed first, while the graph it
        // may refer to still exists.
        std::unique_ptr<FunctionRuntime> functions;
        if (EngineError error = FunctionRuntime::create(*graph, functions); !error.ok())
            return error;
        EngineNodes nodes;
        // The last step that can refuse the input. Moving the unique_ptr into the handle
        // afterwards leaves the graph at the same address, so references into it stay valid.
        if (EngineError error = parseNodes(*graph, nodes); !error.ok())
            return error;
        *handle = publishHandle(std::make_unique<QuelmHandle_>(live, std::move(graph), std::move(nodes),
                                                               std::move(functions), hardResources));
        return EngineError{};
    });
}

QuelmStatus quelmHandleRelease(QuelmHandle_* handle)
{
    return onHandle(handle, "quelmHandleRelease", [&](QuelmHandle& live) {
        // If the handle is not idle, the release is refused with that error and the handle stays
        // registered and usable.
        if (EngineError error = live.whenIdle("releasing the handle"); !error.ok())
            return error;
        liveHandles().remove(handle); // waits for a stop request in flight
        // Has to precede the delete, because the context is reached through the handle.
        live.context().handleReleased(handle);
        delete handle;
        return EngineError{};
    });
}

QuelmStatus quelmHandlePushOutputs(QuelmHandle_* handle, uint32_t flags, const uint32_t* uids, uint32_t uidCount, void* job)
{
    return onHandle(handle, "quelmHandlePushOutputs",
                    [&](QuelmHandle& live) { return live.pushOutputs(flags, uids, uidCount, job); });
}

QuelmStatus quelmHandleFlush(QuelmHandle_* handle)
{
    return onHandle(handle, "quelmHandleFlush", [](QuelmHandle& live) { return live.flush(); });
}

QuelmStatus quelmHandleStart(QuelmHandle_* handle, uint32_t flags)
{
    // The computing function is passed in as an argument, so this is where a handle is joined to
    // the scheduler.
    return onHandle(handle, "quelmHandleStart",
                    [flags](QuelmHandle& live) { return live.start(flags, &Scheduler::compute); });
}

QuelmStatus quelmHandleGetState(QuelmHandle_* handle, uint32_t* state, uint32_t* queuedOutputs)
{
    return onHandle(handle, "quelmHandleGetState", [&](QuelmHandle& live) {
        // Each out pointer is optional, so a caller may ask for one value alone. With both null
        // the call only tells whether the handle is live.
        if (state)
            *state = live.isRunning() ? QUELM_HANDLE_RUNNING : QUELM_HANDLE_IDLE;
        if (queuedOutputs)
            *queuedOutputs = live.queuedOutputs();
        return EngineError{};
    });
}

QuelmStatus quelmHandleSwitchHard(QuelmHandle_* handle, uint32_t, const QuelmHardResources_* hardResources,
                                  uint64_t size, uint32_t)
{
    // The two unnamed arguments have no effect; only the resources and their size are passed on.
    return onHandle(handle, "quelmHandleSwitchHard",
                    [&](QuelmHandle& live) { return live.switchHardResources(hardResources, size); });
}

QuelmStatus quelmHandleStop(QuelmHandle_* handle, uint32_t)
{
    // Any thread, while another runs quelmHandleStart: only the handle's atomics are touched.
    return guarded(nullptr, nullptr, "quelmHandleStop", [&]() -> QuelmStatus {
        // whileLive holds off a release for as long as stop runs, since removing a handle waits
        // for a stop in flight. The outcome is told by status alone: no context is taken from the
        // handle, so no callback is called on the stopping thread from here.
        return liveHandles().whileLive(handle, [&] { handle->stop(); }) ? QuelmStatus_Ok
                                                                        : QuelmStatus_InvalidArgument;
    });
}

QuelmStatus quelmHandleGetOutputs(QuelmHandle_* handle, uint32_t flags, uint32_t outputIndex, uint32_t count,
                                  void* out)
{
    return onHandle(handle, "quelmHandleGetOutputs",
                    [&](QuelmHandle& live) { return live.getOutputs(flags, outputIndex, count, out); });
}

QuelmStatus quelmHandlePushSetInput(QuelmHandle_* handle, uint32_t, uint32_t inputIndex, uint32_t valueType,
                                    const void* value, void* inputUser)
{
    return onHandle(handle, "quelmHandlePushSetInput",
                    [&](QuelmHandle& live) { return live.pushSetInput(inputIndex, valueType, value, inputUser); });
}

QuelmStatus quelmHandleGetDesc(QuelmHandle_* handle, QuelmHandleDesc_* desc)
{
    return onHandle(handle, "quelmHandleGetDesc", [&](QuelmHandle& live) {
        // Tested inside the body, after the handle lookup, so that the handle's context is known
        // and the null argument can be reported to its Error callback. The other description
        // getters keep the same order.
        if (!desc)
            return nullArgument("handle description");
        live.describe(*desc);
        return EngineError{};
    });
}

QuelmStatus quelmHandleGetOutputDesc(QuelmHandle_* handle, uint32_t outputIndex, QuelmOutputDesc_* desc)
{
    return onHandle(handle, "quelmHandleGetOutputDesc", [&](QuelmHandle& live) {
        // The reference is formed only from a non-null pointer. Both branches give an EngineError,
        // so a failure from either is reported in the same way.
        return desc ? live.describeOutput(outputIndex, *desc) : nullArgument("output description");
    });
}

QuelmStatus quelmHandleGetInputDesc(QuelmHandle_* handle, uint32_t inputIndex, QuelmInputDesc_* desc)
{
    return onHandle(handle, "quelmHandleGetInputDesc", [&](QuelmHandle& live) {
        return desc ? live.describeInput(inputIndex, *desc) : nullArgument("input description");
    });
}

QuelmStatus quelmHandleGetInputImageDesc(QuelmHandle_* handle, uint32_t inputIndex, QuelmInputImageDesc_* desc)
{
    return onHandle(handle, "quelmHandleGetInputImageDesc", [&](QuelmHandle& live) {
        return desc ? live.describeInputImage(inputIndex, *desc) : nullArgument("input image description");
    });
}

QuelmStatus quelmHandleSyncSetLabel(QuelmHandle_* handle, uint64_t label)
{
    // Work is finished when quelmHandleStart returns, so a label is reached at once.
    return onHandle(handle, "quelmHandleSyncSetLabel", [&](QuelmHandle& live) {
        live.setLabel(label);
        return EngineError{};
    });
}

QuelmStatus quelmHandleSyncGetLabel(QuelmHandle_* handle, uint64_t* label)
{
    return onHandle(handle, "quelmHandleSyncGetLabel", [&](QuelmHandle& live) {
        // Null is refused here, unlike in quelmHandleGetState, because the label is the only thing
        // the call returns.
        if (!label)
            return nullArgument("label");
        *label = live.label();
        return EngineError{};
    });
}

QuelmContext_* quelmHandleGetParentContext(QuelmHandle_* handle)
{
    // Without a status in the return type, null stands for an unknown handle and for an exception
    // during the lookup alike.
    return guarded(nullptr, nullptr, "quelmHandleGetParentContext", [&]() -> QuelmContext_* {
        return liveHandles().contains(handle) ? handle->context().asC() : nullptr;
    });
}

QuelmStatus quelmHandleTransferCache(QuelmHandle_* handle, QuelmHandle_*, uint64_t)
{
    // The handle is checked first, so an unknown one gives InvalidArgument and a live one
    // NotSupported with a report to the Error callback. The second handle and the size are not
    // looked at.
    return onHandle(handle, "quelmHandleTransferCache", [](QuelmHandle&) {
        return engineError(QuelmStatus_NotSupported, "moving cached results between handles is not supported");
    });
}

QuelmStatus quelmHandleSetUserData(QuelmHandle_* handle, void* userData)
{
    return onHandle(handle, "quelmHandleSetUserData", [&](QuelmHandle& live) {
        live.setUserData(userData);
        return EngineError{};
    });
}

QuelmStatus quelmHandleGetUserData(QuelmHandle_* handle, void** userData)
{
    return onHandle(handle, "quelmHandleGetUserData", [&](QuelmHandle& live) {
        // This tests the place to write to, not the stored value: user data that is itself null is
        // not an error here.
        if (!userData)
            return nullArgument("user data");
        *userData = live.userData();
        return EngineError{};
    });
}

QuelmStatus quelmHandleSetMaxNodeSize(QuelmHandle_* handle, uint32_t maxWidth, uint32_t maxHeight)
{
    // The limits are passed on unchecked, and an error from the handle is reported by onHandle.
    return onHandle(handle, "quelmHandleSetMaxNodeSize",
                    [&](QuelmHandle& live) { return live.setMaxNodeSize(maxWidth, maxHeight); });
}

} // extern "C"
