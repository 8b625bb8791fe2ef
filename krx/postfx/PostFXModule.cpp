/*
 * Runs a post-effect instance from its creation to its destruction and keeps the effect settings
 * between frames. executeFrame wraps the caller's textures in a render graph, then recordFrame
 * brings the stored effect records up to date, passes the texture chain through the effects' hooks
 * and ends with the main pass. The interfaces requested in phase 0 are shared by all instances, so
 * that phase must come before any other use. Effect records belong to the context and are released
 * through removeEffect.
 */
#include <cmath>
#include <cstring>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/frames/RenderEngine.h"
#include "krx/frames/RenderGraph.h"
#include "krx/renderer/Renderer.h"
#include "krx/resources/ResourceContext.h"
#include "krx/postfx/PostFX.h"
#include "krx/postfx/PostFXBackend.h"

namespace Zelk::KRX::PostFXModule {
namespace {

// Filled in phase 0 and never cleared.
IKRXMemory* memory = nullptr;
IKRXHasher* hasher = nullptr; // requested, never called
IKRXPostFXBackend* backend = nullptr;
IKRXRenderGraph* renderGraph = nullptr;
IKRXRenderEngine* renderEngine = nullptr;
IKRXRenderer* renderer = nullptr;
IKRXLogger* logger = nullptr;

const char* const lensNames[2] = {"Elphel Eyesis", "Canon EF85mm f1.8 USM"};

void* allocate(uint64_t size)
{
    return memory->heap->allocate(memory->heap->userData, size, 16);
}

void release(void* pointer)
{
    memory->heap->release(memory->heap->userData, pointer);
}

// The records are updated first because the hooks below read the stored copies, not the caller's
// entries. Kinds run in ascending order, and each record hook receives the chain returned by the
// one before it.
void recordFrame(KRXPostFXContext* context, const KRXPostFXFrameDesc* frame)
{
    PostFX::updateEffects(context, frame->effects, frame->effectCount);
    uint64_t chain = KRXPostFX_MakeChain(frame->colorTexture, frame->depthTexture);
    backend->beginFrame(context, frame);
    for (uint32_t kind = 0; kind < KRXPostFXEffectKind_EffectCount; ++kind)
        if (context->hooks[kind].record && context->effectRecords[kind])
            chain = context->hooks[kind].record(context, frame, context->effectRecords[kind], chain);
    void** constants = backend->getMainConstants(context);
    // Unlike the record hooks, these are also called for an effect that is off, with a null
    // record, so they must accept null.
    for (uint32_t kind = 0; kind < KRXPostFXEffectKind_EffectCount; ++kind)
        if (context->hooks[kind].applyConstants)
            context->hooks[kind].applyConstants(context, context->effectRecords[kind], constants);
    backend->addMainPass(context, frame, chain);
}

void executeFrame(KRXPostFXContext* context, const KRXPostFXRenderDesc* desc)
{
    // Without the render graph and the render engine there is nothing to record into.
    if (!renderGraph->createGraph || !renderEngine->renderFrame) {
        logger->log(KRX_LOG_ERROR, "KRXPostFX", "QLMPostFXRenderGraph: no render graph or render engine is loaded");
        return;
    }
    // The graph lasts for this call only, while its pool belongs to the context and is used again
    // by later frames.
    KRXRenderGraph* graph = renderGraph->createGraph(static_cast<KRXResourcePool*>(context->renderGraphPool));
    renderGraph->setName(graph, "QLMPostFXRenderGraph");
    renderGraph->setSize(graph, desc->width, desc->height);
    auto import = [&](const KRXPostFXTextureRef& ref) {
        // The two words are the texture's states before and after the frame.
        const KRXImportedTexture reference{ref.handle, ref.words[0], ref.words[1]};
        return renderGraph->importTexture(graph, &reference);
    };
    KRXPostFXFrameDesc frame{};
    frame.outputTexture = import(desc->outputTexture);
    frame.colorTexture = import(desc->colorTexture);
    frame.depthTexture = import(desc->depthTexture);
    frame.width = desc->width;
    frame.height = desc->height;
    frame.frameIndex = desc->frameIndex;
    frame.nearPlane = desc->nearPlane;
    frame.farPlane = desc->farPlane;
    frame.reversedDepth = desc->reversedDepth;
    frame.graph = graph;
    frame.effects = desc->effects;
    frame.effectCount = desc->effectCount;
    recordFrame(context, &frame);
    // Pipelined: the engine waits for the previous frame first, so one frame is in flight.
    const KRXRenderFrameDesc request{graph, nullptr, 1};
    renderEngine->renderFrame(&request);
    renderGraph->destroyGraph(graph);
}

uint64_t identity(uint64_t value)
{
    return value;
}

uint32_t constant()
{
    return 13;
}

// The function table is filled here and its null context replaced once the context is allocated.
// The caller gets an instance that must go back through destroy.
KRXPostFXInstance* create(void* userData)
{
    auto* instance = static_cast<KRXPostFXInstance*>(allocate(sizeof(KRXPostFXInstance)));
    *instance = {recordFrame, identity, constant, nullptr, executeFrame};
    auto* context = static_cast<KRXPostFXContext*>(allocate(sizeof(KRXPostFXContext)));
    instance->context = context;
    // Empty hooks and effect slots must read as null before the backend's init, since later code
    // tests them to decide what to call or release.
    std::memset(context, 0, sizeof *context);
    context->reflection = KRXPostFX_CreateReflection(nullptr);
    context->renderGraphPool = renderGraph->createResourcePool ? renderGraph->createResourcePool(1) : nullptr;
    context->text = "";
    backend->init(context, userData);
    return instance;
}

// Effects go first, while the hooks that release their data can still use the backend. The context
// and the instance are freed last, after the wait.
void destroy(KRXPostFXInstance* instance)
{
    KRXPostFXContext* context = instance->context;
    for (uint32_t kind = 0; kind < KRXPostFXEffectKind_EffectCount; ++kind)
        PostFX::removeEffect(context, kind);
    // The pooled resources are released through one resource context, waited for so that
    // nothing of this instance is in flight afterwards; a pool exists only with a render graph.
    KRXResourceContext* list = nullptr;
    if (context->renderGraphPool) {
        renderer->acquireResourceContexts(1, &list);
        renderGraph->destroyResourcePool(static_cast<KRXResourcePool*>(context->renderGraphPool), list);
    }
    backend->shutdown(context);
    KRXPostFX_DestroyReflection(&context->reflection);
    if (list)
        renderer->waitSubmission(renderer->submit(1, &list, 0, nullptr), KRX_SUBMISSION_COMPLETE);
    release(context);
    release(instance);
}

// The angle is in radians. A sensor width of 36, a focal length of 50 and a scale of 1 give
// 2·atan(18 / 50), about 0.69; a larger scale narrows the angle.
float computeFieldOfView(const KRXPostFX_PhysicalCameraDesc* camera, float scale)
{
    return 2.0f * std::atan((camera->sensorWidth * 0.5f) / (scale * camera->focalLength));
}

// Calls back once per cell of an n³ grid, n being baseSize + extraSize. Base cells cover 0 to 1
// evenly and extra cells go beyond 1 at a pace set by power. With sizes 4 and 2 and power 2, the
// coordinates are 0, 1/3, 2/3, 1, 1 + 1/3 and 1 + 4/3.
void forEachColorLutSample(uint32_t baseSize, uint32_t extraSize, float power, KRXPostFXColorLutCallback callback,
                           void* user)
{
    // Fewer than two base cells would divide by zero (or by a negative count).
    if (baseSize < 2)
        return;
    const uint32_t n = baseSize + extraSize;
    const float last = static_cast<float>(baseSize - 1);
    auto coordinate = [&](uint32_t x) {
        if (x < baseSize)
            return static_cast<float>(x) / last;
        return 1.0f + std::pow(static_cast<float>(x) - last, power) / last;
    };
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t k = 0; k < n; ++k) {
                // The innermost index becomes component 0, so component 0 varies fastest. The
                // array lives only for the duration of the callback.
                const float c[3] = {coordinate(k), coordinate(j), coordinate(i)};
                const uint32_t index[3] = {k, j, i};
                callback(user, c, index);
            }
}

uint32_t getLensCount()
{
    return 2;
}

const char* const* getLensNames()
{
    return lensNames;
}

constexpr IKRXPostFX operations = {create, destroy, computeFieldOfView, forEachColorLutSample, getLensCount,
                                   getLensNames};

} // namespace
} // namespace Zelk::KRX::PostFXModule

namespace Zelk::KRX::PostFX {

// Stores a private copy of the record, so the caller's memory is not needed afterwards. Unknown
// kinds are ignored.
void setEffect(KRXPostFXContext* context, uint32_t kind, const void* record)
{
    if (kind >= KRXPostFXEffectKind_EffectCount)
        return;
    const uint32_t size = KRXPostFX_GetEffectDataSize(static_cast<int32_t>(kind));
    void*& slot = context->effectRecords[kind];
    // A kind without data is switched on by a shared marker, which is not heap memory and must
    // never be released.
    if (size == 0) {
        if (!slot)
            slot = KRXPostFX_OnMarker;
        return;
    }
    // A null record leaves the slot as it is: an effect that is on keeps its former values.
    if (!record)
        return;
    // The hook must run before the copy, while the slot still holds the previous record, or null
    // on first use, for comparison with the new one.
    if (context->hooks[kind].onSet)
        context->hooks[kind].onSet(context, record, slot);
    if (!slot)
        slot = PostFXModule::allocate(size);
    std::memcpy(slot, record, size);
}

// Can be called for an effect that is already off: the slot is null and simply stays so.
void removeEffect(KRXPostFXContext* context, uint32_t kind)
{
    if (kind >= KRXPostFXEffectKind_EffectCount)
        return;
    void*& slot = context->effectRecords[kind];
    if (slot && slot != KRXPostFX_OnMarker) {
        if (context->hooks[kind].onRelease)
            context->hooks[kind].onRelease(context, slot);
        PostFXModule::release(slot);
    }
    slot = nullptr;
}

// Makes the stored set match the list: effects it doesn't name are removed. If a kind appears
// twice, the later entry with a record wins. An entry with null params still counts as named, so
// an existing record survives.
void updateEffects(KRXPostFXContext* context, const KRXPostFXEffectEntry* entries, uint64_t count)
{
    bool named[KRXPostFXEffectKind_EffectCount] = {};
    for (uint64_t i = 0; i < count; ++i) {
        setEffect(context, entries[i].kind, entries[i].params);
        if (entries[i].kind < KRXPostFXEffectKind_EffectCount)
            named[entries[i].kind] = true;
    }
    for (uint32_t kind = 0; kind < KRXPostFXEffectKind_EffectCount; ++kind)
        if (!named[kind])
            removeEffect(context, kind);
}

} // namespace Zelk::KRX::PostFX

// Phase 0 requests the interfaces and then publishes the operations, which rely on those pointers.
// Other phases withdraw the interface.
void krxPostFXModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    using namespace Zelk::KRX::PostFXModule;
    krxPostFXBackendModuleEntry(manager, phase);
    if (phase != 0) {
        manager->unregisterInterface("IKRXPostFX", sizeof(IKRXPostFX));
        return;
    }
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
    krxRequest(manager, "IKRXPostFXBackend", sizeof(IKRXPostFXBackend), &backend);
    krxRequest(manager, "IKRXRenderGraph", sizeof(IKRXRenderGraph), &renderGraph);
    krxRequest(manager, "IKRXRenderEngine", sizeof(IKRXRenderEngine), &renderEngine);
    krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &renderer);
    krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &logger);
    manager->registerInterface("IKRXPostFX", sizeof(IKRXPostFX), &operations);
}
