#include "rendering/engine/CurrentBackEnd.h"

#include "rendering/engine/BackEndLocal.h"

#include <QFileInfo>
#include <QLibrary>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace Dyx::Engine::DynLoad {

namespace {

// Declared first so that it goes after the back end at exit: version records handed
// out by probes point into it. A node-based set keeps addresses while it grows.
std::set<std::string> internedTexts;
std::unique_ptr<BackEndBase> currentBackEndHolder;

// The last usable probe, loaded until the next probe, binding or unbinding: a run probes the
// back end it then binds, and opening the library again (with TBB and libjpeg-turbo) would
// cost as much as the first time.
struct KeptProbe
{
    QString file;
    std::unique_ptr<BackEndLocal> backEnd;
};
KeptProbe keptProbe;

const char* intern(const char* text)
{
    return internedTexts.insert(std::string(text ? text : "")).first->c_str();
}

} // namespace

bool bindBackEnd(const QString& path, QString* reason)
{
    // A kept probe of another file goes once the new binding is made.
    KeptProbe probe = std::exchange(keptProbe, {});
    const bool probed = probe.backEnd && !path.isEmpty() && probe.file == QFileInfo(path).absoluteFilePath();
    std::unique_ptr<BackEndLocal> backEnd = probed ? std::move(probe.backEnd) : std::make_unique<BackEndLocal>(path);
    if (reason)
        *reason = backEnd->failure();
    return bindBackEnd(std::move(backEnd));
}

bool bindBackEnd(std::unique_ptr<BackEndBase> backEnd)
{
    // The new library is loaded before the old binding goes, so rebinding the same file
    // never unloads it in between.
    std::unique_ptr<BackEndBase> previous = std::exchange(currentBackEndHolder, std::move(backEnd));
    previous.reset();
    if (currentBackEndHolder && currentBackEndHolder->isUsable())
        return true;
    currentBackEndHolder.reset();
    return false;
}

void unbindBackEnd()
{
    currentBackEndHolder.reset();
    keptProbe = {};
}

bool isBackEndBound()
{
    return currentBackEndHolder != nullptr;
}

bool isBackEndUsable(const QString& path)
{
    return BackEndLocal(path).isUsable();
}

bool probeBackEnd(const QString& path, QuelmVersion_& version)
{
    if (!QLibrary::isLibrary(path))
        return false;
    auto probe = std::make_unique<BackEndLocal>(path);
    if (!probe->isUsable())
        return false;
    probe->quelmGetCurrentVersionImpl(&version, QUELM_API_VERSION);
    // The texts may live in the library, which goes with the probe.
    version.name = intern(version.name);
    version.suffix = intern(version.suffix);
    version.extraText = intern(version.extraText);
    keptProbe = {QFileInfo(path).absoluteFilePath(), std::move(probe)};
    return true;
}

BackEndBase* detail::currentBackEnd()
{
    return currentBackEndHolder.get();
}

} // namespace Dyx::Engine::DynLoad

namespace Dyx::Engine {

void* alignedMalloc(uint64_t size, uint64_t alignment)
{
    // posix_memalign wants a power of two no smaller than a pointer.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    void* memory = nullptr;
    if (posix_memalign(&memory, alignment, size ? size : 1) != 0)
        return nullptr;
    return memory;
}

void alignedFree(void* memory)
{
    std::free(memory);
}

uint32_t getCurrentEngineId()
{
    // One caller of the interface sizes the record 72 bytes; the back end writes 64.
    union {
        QuelmVersion_ record;
        uint32_t words[18];
    } version{};
    static_assert(sizeof(version) == 72);
    getCurrentVersion(&version.record, QUELM_API_VERSION);
    return version.words[0];
}

} // namespace Dyx::Engine
