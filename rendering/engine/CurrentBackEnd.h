#pragma once
// The one back end the process renders with: binding, replacing and unbinding it.

#include "rendering/engine/BackEndBase.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace Dyx::Engine::DynLoad {

// The process renders with one back end at a time. Binding runs on the main thread
// while no engine work is in flight; every context and handle must be released first.

// Loads the library at `path` while the previous binding still lives, then replaces it.
// True when the new binding is usable; otherwise no back end is bound afterwards, and
// `reason`, when given, says why the library is not usable.
[[nodiscard]] bool bindBackEnd(const QString& path, QString* reason = nullptr);
// The same for a back end made elsewhere (tests bind recording back ends this way).
[[nodiscard]] bool bindBackEnd(std::unique_ptr<BackEndBase> backEnd);
void unbindBackEnd();
bool isBackEndBound();

// A short probe that leaves nothing loaded.
bool isBackEndUsable(const QString& path);
// Fills `version` for a file named like a shared library; its three texts then point to
// copies that live as long as the process. The library of the last usable probe stays
// loaded until the next probe, binding or unbinding, and a binding of the same file takes it.
[[nodiscard]] bool probeBackEnd(const QString& path, QuelmVersion_& version);

namespace detail {

BackEndBase* currentBackEnd();

// One forwarding function per operation of the back end, with its exact signature.
template <auto Operation>
struct Forward;

template <typename Result, typename... Arguments, Result (BackEndBase::*Operation)(Arguments...)>
struct Forward<Operation>
{
    // The caller started the engine first: a bound back end is assumed, not checked.
    static Result call(Arguments... arguments) { return (currentBackEnd()->*Operation)(arguments...); }
};

} // namespace detail

} // namespace Dyx::Engine::DynLoad

namespace Dyx::Engine {

// Calls of the current back end's entry points, arguments and results unchanged; any thread.
#define DYX_ENGINE_FORWARD(name, operation) \
    inline constexpr auto& name = DynLoad::detail::Forward<&DynLoad::BackEndBase::operation>::call;
DYX_ENGINE_FORWARD(getCurrentVersion, quelmGetCurrentVersionImpl)
DYX_ENGINE_FORWARD(contextInit, quelmContextInitImpl)
DYX_ENGINE_FORWARD(contextRelease, quelmContextRelease)
DYX_ENGINE_FORWARD(contextSetCallback, quelmContextSetCallback)
DYX_ENGINE_FORWARD(contextMemoryFree, quelmContextMemoryFree)
DYX_ENGINE_FORWARD(contextRestoreStates, quelmContextRestoreStates)
DYX_ENGINE_FORWARD(contextGetOpaqueGraphicsDevice, quelmContextGetOpaqueGraphicsDevice)
DYX_ENGINE_FORWARD(handleInit, quelmHandleInit)
DYX_ENGINE_FORWARD(handleRelease, quelmHandleRelease)
DYX_ENGINE_FORWARD(handlePushOutputs, quelmHandlePushOutputs)
DYX_ENGINE_FORWARD(handleFlush, quelmHandleFlush)
DYX_ENGINE_FORWARD(handleStart, quelmHandleStart)
DYX_ENGINE_FORWARD(handleGetState, quelmHandleGetState)
DYX_ENGINE_FORWARD(handleSwitchHard, quelmHandleSwitchHard)
DYX_ENGINE_FORWARD(handleStop, quelmHandleStop)
DYX_ENGINE_FORWARD(handleGetOutputs, quelmHandleGetOutputs)
DYX_ENGINE_FORWARD(handlePushSetInput, quelmHandlePushSetInput)
DYX_ENGINE_FORWARD(handleGetDesc, quelmHandleGetDesc)
DYX_ENGINE_FORWARD(handleGetOutputDesc, quelmHandleGetOutputDesc)
DYX_ENGINE_FORWARD(handleGetInputDesc, quelmHandleGetInputDesc)
DYX_ENGINE_FORWARD(handleGetInputImageDesc, quelmHandleGetInputImageDesc)
DYX_ENGINE_FORWARD(handleSyncSetLabel, quelmHandleSyncSetLabel)
DYX_ENGINE_FORWARD(handleSyncGetLabel, quelmHandleSyncGetLabel)
DYX_ENGINE_FORWARD(handleGetParentContext, quelmHandleGetParentContext)
DYX_ENGINE_FORWARD(handleTransferCache, quelmHandleTransferCache)
DYX_ENGINE_FORWARD(handleSetUserData, quelmHandleSetUserData)
DYX_ENGINE_FORWARD(handleGetUserData, quelmHandleGetUserData)
// Graph handles clamp their node size through it.
DYX_ENGINE_FORWARD(handleSetMaxNodeSize, quelmHandleSetMaxNodeSize)
#undef DYX_ENGINE_FORWARD

// The engine's memory callbacks (Malloc and Free): aligned blocks of this platform.
void* alignedMalloc(uint64_t size, uint64_t alignment);
void alignedFree(void* memory);

// The platform id of the bound back end, which selects the code the linker generates.
uint32_t getCurrentEngineId();

} // namespace Dyx::Engine
