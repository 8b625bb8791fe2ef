/*
 * Puts a loader built from the caller's folders in front of the effect database for the lifetime
 * of one object, and offers lookups on top of that database. The constructor swaps the registered
 * IKRXEffectDescLoader listener and the destructor undoes the swap, so effects from those folders
 * have to be fetched and used between the two. An effect pointer then leads to its parsed
 * description or, with a variant key, to a pipeline description held by a small owning object.
 * Option text is folded into a 32-bit configuration on its own, with no loader involved.
 */
#include <cstdio>
#include <cstdlib>

#include "krx/effects/EffectDatabase.h"
#include "krx/shaders/ShaderConfig.h"
#include "tools/krx-common/ToolSession.h"
#include "tools/krx-effect/KrxEffect.h"

namespace KrxEffect {
namespace {

// The include folders of the module's default loader, so both loaders resolve alike.
const char* const includeDirs[] = {"", "shaders", "shaders/include", "vumo/debug_settings/headers/include"};

// The pointers refer to the strings' own storage, so the vector passed in must outlive the result
// and stay unchanged meanwhile.
std::vector<const char*> texts(const std::vector<std::string>& strings)
{
    std::vector<const char*> pointers;
    for (const std::string& text : strings)
        pointers.push_back(text.c_str());
    return pointers;
}

} // namespace

EffectSession::EffectSession(const IKRXComponentManager* manager, const std::vector<std::string>& effectPaths,
                             const std::vector<std::string>& shaderRoots)
    : manager_(manager)
{
    // With both lists empty loader_ stays null, which is how the destructor knows that nothing was
    // swapped.
    if (effectPaths.empty() && shaderRoots.empty())
        return;
    krxRequest(manager, "IKRXNimbrelEffectDescLoader", sizeof(IKRXNimbrelEffectDescLoader), &factory_);
    krxRequest(manager, "KRXNimbrelEffectDescLoader", sizeof(KRXNimbrelEffectDescLoader), &defaults_);
    const std::vector<const char*> paths = texts(effectPaths), roots = texts(shaderRoots);
    // Counts and arrays go in pairs; the literal 4 is the length of includeDirs and has to change
    // with it.
    const KRXNimbrelEffectDescLoaderSettings settings{uint32_t(paths.size()), paths.data(), uint32_t(roots.size()),
                                                      roots.data(),           4,            includeDirs};
    loader_ = factory_->createLoader(manager, &settings);
    // The default listener goes before the new one is added, so the two are not registered
    // together. The destructor repeats this null test and so restores just what was removed here.
    if (defaults_->getEffectDescLoader)
        manager->removeListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader),
                                defaults_->getEffectDescLoader(defaults_->context));
    manager->addListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader),
                         loader_->getEffectDescLoader(loader_->context));
}

EffectSession::~EffectSession()
{
    if (!loader_)
        return;
    // Effects made from this loader's descriptions go before the loader does.
    IKRXEffectDB* effects = nullptr;
    krxRequest(manager_, "IKRXEffectDB", sizeof(IKRXEffectDB), &effects);
    effects->releaseAll();
    // Destroying the loader comes last, because the listener being removed is obtained from it.
    manager_->removeListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader),
                             loader_->getEffectDescLoader(loader_->context));
    if (defaults_->getEffectDescLoader)
        manager_->addListener("IKRXEffectDescLoader", sizeof(IKRXEffectDescLoader),
                              defaults_->getEffectDescLoader(defaults_->context));
    factory_->destroyLoader(manager_, loader_);
}

KRXEffect* EffectSession::effect(const std::string& name) const
{
    IKRXEffectDB* effects = nullptr;
    krxRequest(manager_, "IKRXEffectDB", sizeof(IKRXEffectDB), &effects);
    return effects->getEffect(name.c_str());
}

bool parseOptions(const IKRXComponentManager* manager, const std::string& text, uint32_t* config)
{
    IKRXShaderConfig* configs = nullptr;
    krxRequest(manager, "IKRXShaderConfig", sizeof(IKRXShaderConfig), &configs);
    size_t start = 0;
    // The <= lets an empty last part through to the check below: "A=1," leaves start at 4, equal
    // to the size, and the empty pair is refused. For "A=1" start becomes 4 with a size of 3 and
    // the loop ends.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string pair = text.substr(start, comma - start);
        const size_t equals = pair.find('=');
        char* end = nullptr;
        const long value = equals == std::string::npos ? 0 : std::strtol(pair.c_str() + equals + 1, &end, 10);
        // Refuses "A" (no sign), "=3" (no name), "A=" (no digits) and "A=3x" (text after the
        // number). The missing sign is tested first because end is still null in that case.
        if (equals == std::string::npos || equals == 0 || end == pair.c_str() + equals + 1 || *end) {
            std::fprintf(stderr, "krx-effect: bad option \"%s\" (NAME=VALUE expected)\n", pair.c_str());
            // Options ahead of the bad one have already been folded into *config, so a caller
            // should drop the value on false.
            return false;
        }
        *config = configs->setOption(*config, pair.substr(0, equals).c_str(), int32_t(value));
        start = comma + 1;
    }
    return true;
}

const KRXNimbrelEffectDesc& nimbrelDescOf(const KRXEffect* effect)
{
    // The cast is unchecked: userData has to be the entry of a Nimbrel loader.
    return static_cast<const NimbrelEffectDescEntry*>(Zelk::KRX::effectDescOf(effect).userData)->parsedDesc;
}

VariantDesc::VariantDesc(const KRXEffect* effect, const KRXEffectVariantKey& key)
{
    const KRXEffectDesc& desc = Zelk::KRX::effectDescOf(effect);
    // Zero means success in both calls. The && matters, because getDesc is reached through the
    // handle that getProgram fills in.
    built_ = desc.getProgram(desc.userData, &key, &handle_) == 0 && handle_.getDesc(handle_.object, &key, &desc_) == 0;
}

VariantDesc::~VariantDesc()
{
    // handle_ starts zeroed, so this test skips a handle that was not filled in. If getProgram
    // succeeded and getDesc failed, the handle is still destroyed.
    if (handle_.destroy)
        handle_.destroy(handle_.object);
}

} // namespace KrxEffect
