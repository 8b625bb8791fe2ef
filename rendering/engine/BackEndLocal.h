#pragma once
// A back-end library loaded into this process with its 28 entry points bound by name.

#include "rendering/engine/BackEndBase.h"

#include <QString>

namespace Dyx::Engine::DynLoad {

// A back-end library loaded into this process with its 28 entry points bound by name.
// A library missing any one of them, or refusing the program's API version, is unusable;
// the outcome is fixed at construction and reported through isUsable(), failure() saying why.
class BackEndLocal final : public BackEndBase
{
public:
    explicit BackEndLocal(const QString& path);
    ~BackEndLocal() override;
    BackEndLocal(const BackEndLocal&) = delete;
    BackEndLocal& operator=(const BackEndLocal&) = delete;

    bool isUsable() const override;
    // Why the library is not usable: the loader's words, the first missing entry point, or
    // the version it refused; empty for a usable one.
    const QString& failure() const { return m_failure; }

    // Calls go straight to the bound entry point; only valid on a usable object.
#define DYX_ENGINE_DECLARE_OVERRIDE(result, name, parameters) result name parameters override;
    QUELM_ENGINE_ENTRY_POINTS(DYX_ENGINE_DECLARE_OVERRIDE)
#undef DYX_ENGINE_DECLARE_OVERRIDE

private:
    // dlopen counts its references per handle, so a second binding of one file keeps the
    // code loaded when the first goes (QLibrary instances of one file share one count).
    void* m_library = nullptr;
    bool m_usable = false;
    QString m_failure;
#define DYX_ENGINE_DECLARE_POINTER(result, name, parameters) PFN_##name m_##name = nullptr;
    QUELM_ENGINE_ENTRY_POINTS(DYX_ENGINE_DECLARE_POINTER)
#undef DYX_ENGINE_DECLARE_POINTER
};

} // namespace Dyx::Engine::DynLoad
