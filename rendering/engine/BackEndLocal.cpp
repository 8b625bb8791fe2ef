#include "rendering/engine/BackEndLocal.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace Dyx::Engine::DynLoad {

namespace {

// The argument names of each entry point as the shared header spells its parameters;
// a mismatch fails to compile.
#define DYX_ARGUMENTS_quelmGetCurrentVersionImpl (version, apiVersion)
#define DYX_ARGUMENTS_quelmContextInitImpl (context, device, apiVersion, flags)
#define DYX_ARGUMENTS_quelmContextRelease (context)
#define DYX_ARGUMENTS_quelmContextSetCallback (context, type, callback)
#define DYX_ARGUMENTS_quelmContextMemoryFree (context, bytesToKeep)
#define DYX_ARGUMENTS_quelmContextRestoreStates (context)
#define DYX_ARGUMENTS_quelmContextGetOpaqueGraphicsDevice (context)
#define DYX_ARGUMENTS_quelmHandleInit (handle, context, linked, linkedSize, hardResources)
#define DYX_ARGUMENTS_quelmHandleRelease (handle)
#define DYX_ARGUMENTS_quelmHandlePushOutputs (handle, flags, uids, uidCount, job)
#define DYX_ARGUMENTS_quelmHandleFlush (handle)
#define DYX_ARGUMENTS_quelmHandleStart (handle, flags)
#define DYX_ARGUMENTS_quelmHandleGetState (handle, state, queuedOutputs)
#define DYX_ARGUMENTS_quelmHandleSwitchHard (handle, flags, hardResources, size, reserved)
#define DYX_ARGUMENTS_quelmHandleStop (handle, flags)
#define DYX_ARGUMENTS_quelmHandleGetOutputs (handle, flags, outputIndex, count, out)
#define DYX_ARGUMENTS_quelmHandlePushSetInput (handle, flags, inputIndex, valueType, value, inputUser)
#define DYX_ARGUMENTS_quelmHandleGetDesc (handle, desc)
#define DYX_ARGUMENTS_quelmHandleGetOutputDesc (handle, outputIndex, desc)
#define DYX_ARGUMENTS_quelmHandleGetInputDesc (handle, inputIndex, desc)
#define DYX_ARGUMENTS_quelmHandleGetInputImageDesc (handle, inputIndex, desc)
#define DYX_ARGUMENTS_quelmHandleSyncSetLabel (handle, label)
#define DYX_ARGUMENTS_quelmHandleSyncGetLabel (handle, label)
#define DYX_ARGUMENTS_quelmHandleGetParentContext (handle)
#define DYX_ARGUMENTS_quelmHandleTransferCache (handle, target, flags)
#define DYX_ARGUMENTS_quelmHandleSetUserData (handle, userData)
#define DYX_ARGUMENTS_quelmHandleGetUserData (handle, userData)
#define DYX_ARGUMENTS_quelmHandleSetMaxNodeSize (handle, maxWidth, maxHeight)

} // namespace

BackEndLocal::BackEndLocal(const QString& path)
{
    // A bare name would make the loader search the system's folders.
    if (path.isEmpty()) {
        m_failure = QStringLiteral("no file is named");
        return;
    }
    m_library = dlopen(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        const char* error = dlerror();
        m_failure = error ? QString::fromLocal8Bit(error) : QStringLiteral("the library cannot be loaded");
        return;
    }

    const char* missing = nullptr;
    // Every name is resolved, in binding order, even after one is missing.
#define DYX_ENGINE_RESOLVE(result, name, parameters)                                                                   \
    m_##name = reinterpret_cast<PFN_##name>(dlsym(m_library, #name));                                                  \
    if (!m_##name && !missing)                                                                                         \
        missing = #name;
    QUELM_ENGINE_ENTRY_POINTS(DYX_ENGINE_RESOLVE)
#undef DYX_ENGINE_RESOLVE
    if (missing) {
        m_failure = QStringLiteral("the library has no entry point '%1'").arg(QLatin1String(missing));
        return;
    }

    // Zeroed so that a back end writing fewer fields cannot pass on stack garbage;
    // only loadStatus decides.
    QuelmVersion_ version{};
    m_quelmGetCurrentVersionImpl(&version, QUELM_API_VERSION);
    m_usable = version.loadStatus == 0;
    if (!m_usable)
        m_failure = QStringLiteral("the back end refuses the program's API version %1 (load status %2)")
                        .arg(QUELM_API_VERSION)
                        .arg(version.loadStatus);
}

BackEndLocal::~BackEndLocal()
{
    // The library goes from the process only when no other binding still holds it.
    if (m_library)
        dlclose(m_library);
}

bool BackEndLocal::isUsable() const
{
    return m_usable;
}

#define DYX_ENGINE_DEFINE_OVERRIDE(result, name, parameters)                            \
    result BackEndLocal::name parameters                                               \
    {                                                                                   \
        return m_##name DYX_ARGUMENTS_##name;                                           \
    }
QUELM_ENGINE_ENTRY_POINTS(DYX_ENGINE_DEFINE_OVERRIDE)
#undef DYX_ENGINE_DEFINE_OVERRIDE

} // namespace Dyx::Engine::DynLoad
