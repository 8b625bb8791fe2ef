#pragma once
// A test effect for state contexts: it creates the pipeline of each variant key once through
// "IKRXRenderPipeline", from one description the test gives, and records every request.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "krx/effects/Effect.h"
#include "krx/frames/RenderPipeline.h"

// An effect that creates the pipeline of each variant key once, from `desc`, and records every
// request; with `refuse` set it answers count 0.
struct KrxTestEffect {
    KRXEffect effect{};
    const IKRXRenderPipeline* pipelines = nullptr;
    KRXRenderPipelineDesc desc{};
    bool refuse = false;
    std::vector<KRXEffectVariantKey> requests;
    std::map<std::string, KRXRenderPipeline**> cache;
    std::deque<KRXRenderPipeline*> arrays;

    explicit KrxTestEffect(const IKRXRenderPipeline* table) : pipelines(table)
    {
        effect.getPipelineVariant = getPipelineVariant;
        effect.reference = {nullptr, 1, &effect};
    }
    ~KrxTestEffect() { destroyPipelines(); }
    void destroyPipelines()
    {
        for (KRXRenderPipeline* pipeline : arrays)
            pipelines->destroyRenderPipeline(pipeline);
        arrays.clear();
        cache.clear();
    }
    uint64_t address() const { return reinterpret_cast<uint64_t>(&effect); }

private:
    static void getPipelineVariant(KRXEffect* owner, uint32_t shaderConfig, uint32_t shaderConfig2,
                                   uint64_t techniqueHash, uint64_t stateKey, KRXResourceContext* device,
                                   uint32_t* count, KRXRenderPipeline*** out)
    {
        auto* self = reinterpret_cast<KrxTestEffect*>(owner);
        const KRXEffectVariantKey key{techniqueHash, stateKey, shaderConfig, shaderConfig2};
        self->requests.push_back(key);
        if (self->refuse) {
            *count = 0;
            return;
        }
        const std::string bytes(reinterpret_cast<const char*>(&key), sizeof key);
        auto it = self->cache.find(bytes);
        if (it == self->cache.end()) {
            self->arrays.push_back(self->pipelines->createRenderPipeline(&self->desc, device));
            it = self->cache.emplace(bytes, &self->arrays.back()).first;
        }
        *count = 1;
        *out = it->second;
    }
};
