/*
 * Turns queued boxes and frusta into one line-list mesh and records it into a frame. Callers add
 * shapes to a context, `build` converts the queues to eight corners, twelve edges and one
 * transform per shape, and the context's scene listener draws the result, which uses the mesh up
 * until the next build. Transforms stay out of the vertices: the draw passes a transform and a
 * camera as provider values, and a constant semantic registered at load multiplies them. The
 * service pointers are module state cleared at unload, so contexts and debug draws have to be
 * destroyed before that.
 */
#include "krx/scenes/DebugDraw.h"

#include <cstring>
#include <mutex>

#include "krx/services/DataSource.h"
#include "krx/effects/EffectDatabase.h"
#include "krx/services/Logger.h"
#include "krx/effects/Material.h"
#include "krx/services/Memory.h"
#include "krx/scenes/MeshData.h"
#include "krx/frames/PushContext.h"
#include "krx/scenes/RenderCamera.h"
#include "krx/frames/RenderPipeline.h"
#include "krx/states/RenderState.h"
#include "krx/states/StateContext.h"
#include "krx/services/StretchyArray.h"

namespace {

constexpr const char* debugCategory = "DebugDraw";
constexpr uint32_t matrixBytes = 16 * sizeof(float);
// Per shape: 8 corners of three floats, then 12 edges as 24 indices.
constexpr uint32_t cornerBytes = 8 * 3 * sizeof(float);
// Twelve edges of two indices. With 4-byte indices a shape takes 96 bytes of corners and 96 of
// indices, which gives the 192 asserted below.
constexpr uint32_t indicesPerShape = 24;
constexpr uint32_t shapeBytes = cornerBytes + indicesPerShape * sizeof(uint32_t);
static_assert(shapeBytes == 192);

struct DebugServices {
    IKRXLogger* logger = nullptr;
    IKRXMemory* memory = nullptr;
    IKRXEffectDB* effects = nullptr;
    IKRXMeshData* meshes = nullptr;
    IKRXDataSource* dataSources = nullptr;
    IKRXRenderPipeline* pipelines = nullptr;
    IKRXMaterial* materials = nullptr;
};
DebugServices services;

// The provider indices draws set, taken at the first draw after the module loads: the render
// pipeline module forgets its providers when it unloads, so indices from an earlier load would
// name other providers.
struct DrawProviders {
    // Held while the indices are declared and while unloading clears `taken`, so that draws racing
    // to be first declare them once.
    std::mutex mutex;
    bool taken = false;
    uint32_t material = 0;
    uint32_t camera = 0;
    uint32_t modelView = 0;
};
DrawProviders providers;

const KRXAllocator* debugDrawHeap()
{
    return services.memory->heap;
}

// A zeroed record, or null after one line naming it.
void* allocateRecord(uint64_t size, const char* what)
{
    void* block = debugDrawHeap()->allocate(debugDrawHeap()->userData, size, 16);
    if (block)
        std::memset(block, 0, size);
    else
        services.logger->log(KRX_LOG_ERROR, debugCategory, "Out of memory creating %s", what);
    return block;
}

// The array may move when it grows, so `array` is taken by reference and pointers into a queue do
// not survive an append. On failure the pointer is left as it was and the new shape is dropped
// after one error line.
template <typename T>
bool append(T*& array, const T& element)
{
    void* grown = Zelk::KRX::stretchyAppend(debugDrawHeap(), array, sizeof(T), &element);
    if (!grown) {
        services.logger->log(KRX_LOG_ERROR, debugCategory, "Out of memory queueing a debug shape");
        return false;
    }
    array = static_cast<T*>(grown);
    return true;
}

// Changes the element count in the stretchy header and nothing else: storage is neither grown nor
// freed, so the count must fit what was reserved. An array that was never appended to is null and
// has no header to write.
void setCount(void* array, uint32_t count)
{
    if (array)
        Zelk::KRX::stretchyHeader(array)->count = count;
}

// Copies all three inputs into the queue, so the caller's arrays may go away as soon as this
// returns. The box is not drawn before the next `build`.
void addBox(KRXDebugDrawContext* context, const float* min, const float* max, const float* transform)
{
    KRXDebugBox box;
    std::memcpy(box.min, min, sizeof box.min);
    std::memcpy(box.max, max, sizeof box.max);
    std::memcpy(box.transform, transform, sizeof box.transform);
    append(context->boxes, box);
}

void addFrustum(KRXDebugDrawContext* context, const float* planes, const float* transform)
{
    KRXDebugFrustum frustum;
    std::memcpy(frustum.planes, planes, sizeof frustum.planes);
    std::memcpy(frustum.transform, transform, sizeof frustum.transform);
    append(context->frusta, frustum);
}

void cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Corners 0-3 on the near plane, 4-7 on the far one, along the edges where the side planes meet
// (lines through the eye). A plane (n, d) holds the points of depth z = -d / nz on the view axis.
void frustumCorners(const KRXDebugFrustum& frustum, float* corners)
{
    const float* left = frustum.planes;
    const float* right = frustum.planes + 4;
    const float* top = frustum.planes + 8;
    const float* bottom = frustum.planes + 12;
    const float* nearPlane = frustum.planes + 16;
    const float* farPlane = frustum.planes + 20;
    // For a camera looking down -z with the near plane at 0.1, the plane is (0, 0, -1, -0.1) and
    // the depth is -(-0.1) / -1 = -0.1. Both planes need a nonzero nz, that is, they must not run
    // along the view axis.
    const float zNear = -nearPlane[3] / nearPlane[2];
    const float zFar = -farPlane[3] / farPlane[2];
    // The line shared by two planes is perpendicular to both normals, hence the cross products.
    // Only the normals are used: the d of the side planes is not read. The order left-top,
    // top-right, right-bottom, bottom-left walks around the opening, which the edge list in
    // `edgeIndices` relies on.
    float edges[4][3];
    cross(left, top, edges[0]);
    cross(top, right, edges[1]);
    cross(right, bottom, edges[2]);
    cross(bottom, left, edges[3]);
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // Scales the edge direction until its z equals the wanted depth, so the sign of the
            // cross product cancels out. Normals (1, 0, -1) for left and (0, -1, -1) for top give
            // the direction (-1, 1, -1); at depth -0.1 the factor is 0.1 and the corner is (-0.1,
            // 0.1, -0.1).
            corners[3 * k + axis] = zNear / edges[k][2] * edges[k][axis];
            corners[3 * (4 + k) + axis] = zFar / edges[k][2] * edges[k][axis];
        }
}

void boxCorners(const KRXDebugBox& box, float* corners)
{
    const float x[2] = {box.min[0], box.max[0]}, y[2] = {box.min[1], box.max[1]}, z[2] = {box.min[2], box.max[2]};
    // Around each face counter-clockwise from the minimum: (x0,y0) (x0,y1) (x1,y1) (x1,y0).
    constexpr uint32_t xs[4] = {0, 0, 1, 1}, ys[4] = {0, 1, 1, 0};
    // k % 4 picks the place on the face and k / 4 the face. Corner 6 takes entry 2 of the tables,
    // (x1, y1), and z1. This gives the same numbering as the frustum corners, so one edge list
    // serves both shapes.
    for (uint32_t k = 0; k < 8; ++k) {
        corners[3 * k] = x[xs[k % 4]];
        corners[3 * k + 1] = y[ys[k % 4]];
        corners[3 * k + 2] = z[k / 4];
    }
}

void edgeIndices(uint32_t shape, uint32_t* indices)
{
    // Four edges around corners 0-3, four around 4-7, then four joining corner k to corner k + 4.
    constexpr uint32_t edges[indicesPerShape] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6,
                                                 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    // The offset makes the indices absolute within the shared vertex stream: the edge 0-4 of shape
    // 2 becomes 16-20. The draw can therefore leave its vertex offset at zero.
    for (uint32_t i = 0; i < indicesPerShape; ++i)
        indices[i] = edges[i] + 8 * shape;
}

// Frusta first, then boxes, each in queue order; one mesh holds them all.
void build(KRXDebugDrawContext* context)
{
    const uint32_t frustumCount = Zelk::KRX::stretchyCount(context->frusta);
    const uint32_t boxCount = Zelk::KRX::stretchyCount(context->boxes);
    const uint32_t shapes = frustumCount + boxCount;
    // One spare byte keeps an empty build's block a real allocation for the data source to own.
    auto* block = static_cast<uint8_t*>(debugDrawHeap()->allocate(debugDrawHeap()->userData, uint64_t(shapes) * shapeBytes + 1, 16));
    // One element of this array is a whole matrix, so its count is in shapes although the pointer
    // is to float. The reserve asks only for the matrices that the current count does not cover.
    const uint32_t held = Zelk::KRX::stretchyCount(context->transforms);
    void* transforms = context->transforms;
    if (shapes > held)
        transforms = Zelk::KRX::stretchyReserve(debugDrawHeap(), context->transforms, matrixBytes, shapes - held);
    // Leaving here keeps both queues and any earlier mesh, so a later `build` still sees the same
    // shapes. With no shapes a null transform array is expected and is not an error.
    if (!block || (shapes && !transforms)) {
        services.logger->log(KRX_LOG_ERROR, debugCategory, "Out of memory building %u debug shapes", shapes);
        if (block)
            debugDrawHeap()->release(debugDrawHeap()->userData, block);
        return;
    }
    context->transforms = static_cast<float*>(transforms);
    setCount(context->transforms, shapes);
    // All corners come first, then all indices, so that each kind can be copied in one run. Three
    // shapes take 576 bytes, with the indices starting at byte 288.
    auto* corners = reinterpret_cast<float*>(block);
    auto* indices = reinterpret_cast<uint32_t*>(block + uint64_t(shapes) * cornerBytes);
    for (uint32_t s = 0; s < shapes; ++s) {
        const bool frustum = s < frustumCount;
        if (frustum)
            frustumCorners(context->frusta[s], corners + 24 * s);
        else
            boxCorners(context->boxes[s - frustumCount], corners + 24 * s);
        edgeIndices(s, indices + indicesPerShape * s);
        const float* transform =
            frustum ? context->frusta[s].transform : context->boxes[s - frustumCount].transform;
        std::memcpy(context->transforms + 16 * s, transform, matrixBytes);
    }

    // Once the source exists it owns the block and returns it to the same heap. If the source
    // could not be created the block is still ours, which is why the two branches below differ.
    KRXDataSource* source =
        services.dataSources->createFromMemory(uint64_t(shapes) * shapeBytes, block, KRX_DATA_ADOPTED, debugDrawHeap());
    const KRXVertexAttribute position{0, KRX_COMPONENT_FLOAT32, 3, 0, 0, 12};
    KRXMesh* mesh = services.meshes->createMesh(1, &position, 8 * shapes, indicesPerShape * shapes, 4);
    if (mesh && source) {
        using namespace KRXMeshOps;
        // Both calls copy into the mesh's own memory before returning, so the source can be
        // dropped right afterwards.
        reinterpret_cast<SetStreamData>(mesh->operations[0])(mesh, 0, 0, 8 * shapes, source, 0);
        reinterpret_cast<SetIndexData>(mesh->operations[1])(mesh, 4, 0, indicesPerShape * shapes, source,
                                                            uint64_t(shapes) * cornerBytes);
    }
    if (source)
        krxDropReference(&source->reference);
    else
        debugDrawHeap()->release(debugDrawHeap()->userData, block);
    // A mesh built before and never drawn is replaced.
    if (context->mesh)
        reinterpret_cast<KRXMeshOps::Destroy>(context->mesh->operations[7])(context->mesh);
    context->mesh = mesh;
    // The counts are remembered because the queues are emptied next, and the draw needs to know
    // how many shapes the mesh holds. Shapes queued from here on belong to the next build.
    context->builtFrusta = frustumCount;
    context->builtBoxes = boxCount;
    setCount(context->boxes, 0);
    setCount(context->frusta, 0);
}

KRXSceneListener* getSceneListener(KRXDebugDrawContext* context)
{
    return &context->listener;
}

// Declares the three providers on the first call after a load and returns at once afterwards.
// `draw` calls it before it reads the indices.
void takeProviders()
{
    std::lock_guard lock(providers.mutex);
    if (providers.taken)
        return;
    providers.material = services.pipelines->declareDataProvider("Material", 8);
    providers.camera = services.pipelines->declareDataProvider("Camera", 8);
    providers.modelView = services.pipelines->declareDataProvider("ModelView", 8);
    providers.taken = true;
}

// The operation table holds untyped pointers, so `Fn` must be the exact signature of the function
// in that slot; nothing checks it. Arguments are converted to the parameter types of `Fn` at the
// call.
template <typename Fn, typename... Args>
void stateCall(KRXStateContextRecord* state, uint32_t slot, Args... args)
{
    reinterpret_cast<Fn>(state->operations[slot])(state, args...);
}

// One indexed draw of 24 indices per shape and view; the frame's mesh goes to its deferred
// destruction once recorded.
void draw(void* userData, const KRXVisibilityResult*, KRXPushContext* push)
{
    auto* context = static_cast<KRXDebugDrawContext*>(userData);
    KRXMesh* mesh = context->mesh;
    // Nothing built since the last draw, so a listener may be called any number of times between
    // builds.
    if (!mesh)
        return;
    KRXPushViewList views{};
    push->getViews(push, &views);
    // Creates the mesh's GPU objects. It has to precede the input assembly query below, which
    // would otherwise return 0.
    reinterpret_cast<KRXMeshOps::Upload>(mesh->operations[3])(mesh, push->getResourceContext(push));
    takeProviders();

    KRXStateContextRecord* state = push->createImmediateStateContext(push);
    if (state) {
        KRXMaterial* material = context->material;
        using SetU32 = void (*)(KRXStateContextRecord*, uint32_t);
        using SetU64 = void (*)(KRXStateContextRecord*, uint64_t);
        using SetRenderState = void (*)(KRXStateContextRecord*, KRXRenderState);
        using SetProvider = void (*)(KRXStateContextRecord*, uint32_t, uint64_t);
        using DrawIndexed = void (*)(KRXStateContextRecord*, uint64_t, uint32_t, uint32_t, uint32_t, int32_t, uint32_t);
        stateCall<SetU32>(state, 9, reinterpret_cast<KRXMeshOps::GetInputAssembly>(mesh->operations[4])(mesh));
        stateCall<SetRenderState>(state, 19, KRXRenderState{0, 1}); // line list
        stateCall<SetProvider>(state, 20, providers.material, reinterpret_cast<uint64_t>(material));
        stateCall<SetU64>(state, 0, reinterpret_cast<uint64_t>(material ? material->getEffect(material) : nullptr));
        const uint32_t shapes = context->builtFrusta + context->builtBoxes;
        // The transform changes once per shape and the camera once per view, so the model provider
        // is set in the outer loop and the camera in the inner one. Two shapes seen by three views
        // record six draws.
        for (uint32_t s = 0; s < shapes; ++s) {
            const float* transform = context->transforms + 16 * s;
            // The provider value is the address of the matrix, which `modelViewMatrix`
            // dereferences later; the same holds for the camera. Both must stay valid until the
            // constant has been computed.
            stateCall<SetProvider>(state, 20, providers.modelView, reinterpret_cast<uint64_t>(transform));
            for (uint32_t v = 0; v < views.count; ++v) {
                stateCall<SetProvider>(state, 20, providers.camera, reinterpret_cast<uint64_t>(views.views[v].camera));
                stateCall<DrawIndexed>(state, 26, reinterpret_cast<uint64_t>(views.userData[v]), indicesPerShape, 1u,
                                       indicesPerShape * s, 0, 0u);
            }
        }
        stateCall<void (*)(KRXStateContextRecord*)>(state, 28);
    }
    // This also runs when no state context could be created, so a built mesh is given up by its
    // first draw whether or not anything was recorded. The transform array keeps its storage for
    // the next build.
    reinterpret_cast<KRXMeshOps::Destroy>(mesh->operations[7])(mesh);
    context->mesh = nullptr;
    context->builtFrusta = 0;
    context->builtBoxes = 0;
    setCount(context->transforms, 0);
}

void noMainVisibility(void*, const KRXVisibilityResult*, KRXRenderGraph*) {}
void noOperation(void*) {}

KRXDebugDrawContext* createContext(KRXDebugDraw* debugDraw)
{
    auto* context =
        static_cast<KRXDebugDrawContext*>(allocateRecord(sizeof(KRXDebugDrawContext), "a debug draw context"));
    if (!context)
        return nullptr;
    context->addBox = addBox;
    context->addFrustum = addFrustum;
    context->build = build;
    context->getSceneListener = getSceneListener;
    context->instance = context;
    // The context is the listener's user data, and `getSceneListener` returns a pointer into the
    // context. A listener must not be used once its context is destroyed.
    context->listener = {noMainVisibility, noOperation, draw, context};
    // The context stays usable without a material: the draw then passes a null material and a null
    // effect.
    context->material = services.materials->createMaterial ? services.materials->createMaterial() : nullptr;
    if (context->material)
        context->material->setEffect(context->material, debugDraw->effect);
    return context;
}

// A mesh built and never drawn would be lost with the context: it goes to its deferred
// destruction here, as a replaced one does in `build`.
void destroyContext(KRXDebugDrawContext* context)
{
    if (!context)
        return;
    // Drops the one reference the context holds; the material goes away here only if nobody else
    // holds it.
    if (KRXMaterial* material = context->material; material && --material->reference.refCount <= 0)
        material->reference.release(&material->reference);
    if (context->mesh)
        reinterpret_cast<KRXMeshOps::Destroy>(context->mesh->operations[7])(context->mesh);
    // The element sizes must match those used when the arrays were grown.
    Zelk::KRX::stretchyFree(debugDrawHeap(), context->boxes, sizeof(KRXDebugBox));
    Zelk::KRX::stretchyFree(debugDrawHeap(), context->frusta, sizeof(KRXDebugFrustum));
    Zelk::KRX::stretchyFree(debugDrawHeap(), context->transforms, matrixBytes);
    debugDrawHeap()->release(debugDrawHeap()->userData, context);
}

KRXDebugDraw* createDebugDraw()
{
    auto* debugDraw = static_cast<KRXDebugDraw*>(allocateRecord(sizeof(KRXDebugDraw), "a debug draw"));
    if (!debugDraw)
        return nullptr;
    debugDraw->createContext = createContext;
    debugDraw->destroyContext = destroyContext;
    debugDraw->instance = debugDraw;
    // No loader of this program supplies "DebugLine": the database then logs its one line here.
    debugDraw->effect = services.effects->getEffect ? services.effects->getEffect("DebugLine") : nullptr;
    return debugDraw;
}

// The effect is the database's (no reference was taken for it).
void destroyDebugDraw(KRXDebugDraw* debugDraw)
{
    if (!debugDraw)
        return;
    for (void* field : debugDraw->reserved)
        if (field)
            debugDrawHeap()->release(debugDrawHeap()->userData, field);
    debugDrawHeap()->release(debugDrawHeap()->userData, debugDraw);
}

// "auto_modelViewMatrix": the camera's view matrix times the shape's transform, in double
// precision, rounded to float.
void modelViewMatrix(uint64_t, uint32_t size, void* out, uint64_t model, uint64_t camera, uint64_t, uint64_t)
{
    // The output is left untouched when a provider was not set or fewer than 64 bytes are
    // available.
    if (!model || !camera || size < matrixBytes)
        return;
    auto* renderCamera = reinterpret_cast<KRXRenderCamera*>(camera);
    double view[16];
    renderCamera->getMatrixD(renderCamera->instance, KRX_CAMERA_VIEW, view);
    const auto* modelMatrix = reinterpret_cast<const float*>(model);
    float result[16];
    for (uint32_t column = 0; column < 4; ++column)
        for (uint32_t row = 0; row < 4; ++row) {
            // Rounding comes last so that large translations cancel first. A view translation of
            // -1000000.3 and a shape at 1000001 give about 0.7; as a float the view value would
            // already be -1000000.3125 and the sum 0.6875.
            double sum = 0;
            for (uint32_t k = 0; k < 4; ++k)
                sum += view[4 * k + row] * double(modelMatrix[4 * column + k]);
            result[4 * column + row] = float(sum);
        }
    std::memcpy(out, result, sizeof result);
}

constexpr IKRXDebugUtils debugUtilsTable = {createDebugDraw, destroyDebugDraw};

} // namespace

void krxDebugUtilsModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &services.logger);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &services.memory);
        krxRequest(manager, "IKRXEffectDB", sizeof(IKRXEffectDB), &services.effects);
        krxRequest(manager, "IKRXMeshData", sizeof(IKRXMeshData), &services.meshes);
        krxRequest(manager, "IKRXDataSource", sizeof(IKRXDataSource), &services.dataSources);
        krxRequest(manager, "IKRXRenderPipeline", sizeof(IKRXRenderPipeline), &services.pipelines);
        krxRequest(manager, "IKRXMaterial", sizeof(IKRXMaterial), &services.materials);
        // The providers are declared before the semantic that names them. Their order there fixes
        // the order of the callback's arguments: "ModelView" arrives as `model`, "Camera" as
        // `camera`.
        if (services.pipelines->declareDataProvider) {
            services.pipelines->declareDataProvider("ModelView", 8);
            services.pipelines->declareDataProvider("Camera", 8);
            services.pipelines->declareConstantSemantic("auto_modelViewMatrix", modelViewMatrix, "ModelView", "Camera",
                                                        nullptr, nullptr);
        }
        manager->registerInterface("IKRXDebugUtils", sizeof(IKRXDebugUtils), &debugUtilsTable);
    } else if (phase == 1) {
        // The table is withdrawn before the services behind it are cleared. Clearing `taken` makes
        // the first draw after a reload declare its providers again.
        manager->unregisterInterface("IKRXDebugUtils", sizeof(IKRXDebugUtils));
        services = {};
        std::lock_guard lock(providers.mutex);
        providers.taken = false;
    }
}
