/*
 * Keeps objects with bounds, flags and a transform, and reports which of them each view can see
 * and how far they are from its eye. Objects lie densely packed for the culling loops, while
 * callers hold stable handles that map to the packed index; freed handles and transform slots form
 * free lists ended by 0. A cull first runs the flat pass, which allocates the result and sets bits
 * by mask, and a frustum system then clears the bits of objects outside a plane. Both kinds of
 * system share one struct and one set of services, so the flat module's phase 0 must precede
 * creation of either.
 */
#include "krx/scenes/CullingSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/scenes/RenderCamera.h"
#include "krx/services/StretchyArray.h"

namespace {

using Zelk::KRX::stretchyAppend;
using Zelk::KRX::stretchyCount;
using Zelk::KRX::stretchyFree;
using Zelk::KRX::stretchyHeader;

// The flat module's services; the frustum module has none of its own.
IKRXLogger* cullingLogger = nullptr;
IKRXMemory* cullingMemory = nullptr;
IKRXHasher* cullingHasher = nullptr;

using Transform = double[16];

// Looked up at each use, so systems and results must be released before the flat module's phase 1
// clears the service pointer.
const KRXAllocator* cullingHeap()
{
    return cullingMemory->heap;
}

// Appends to a stretchy array in place; false (array unchanged) when memory runs out.
template <typename T>
bool appendTo(T*& array, const T& element)
{
    // The array may move when it grows, so pointers to its elements must not be kept across an
    // append.
    void* grown = stretchyAppend(cullingHeap(), array, sizeof(T), &element);
    if (!grown) {
        cullingLogger->log(KRX_LOG_ERROR, "Culling", "Out of memory growing the culling tables");
        return false;
    }
    array = static_cast<T*>(grown);
    return true;
}

// Free slots are chained through the first four bytes of their own matrix. After removing 3 and
// then 5, the head is 5, slot 5 holds 3 and slot 3 holds 0, so the next two calls return 5 and 3.
uint32_t takeTransformSlot(KRXCullingSystem* system)
{
    if (const uint32_t index = system->freeTransformHead) {
        std::memcpy(&system->freeTransformHead, system->transforms[index], sizeof(uint32_t));
        return index;
    }
    // The count before the append is the new element's index. Slot 0 is reserved, so 0 can stand
    // for failure here and for the end of the free list.
    const uint32_t index = stretchyCount(system->transforms);
    const Transform zero = {};
    return appendTo(system->transforms, zero) ? index : 0;
}

// The index must be a live slot: writing to a freed one would overwrite its free-list link.
void setTransformD(KRXCullingSystem* system, uint32_t index, const double* matrix)
{
    std::memcpy(system->transforms[index], matrix, sizeof(Transform));
}

void setTransform(KRXCullingSystem* system, uint32_t index, const float* matrix)
{
    for (int i = 0; i < 16; ++i)
        system->transforms[index][i] = matrix[i];
}

uint32_t addTransformD(KRXCullingSystem* system, const double* matrix)
{
    const uint32_t index = takeTransformSlot(system);
    if (index)
        setTransformD(system, index, matrix);
    return index;
}

uint32_t addTransform(KRXCullingSystem* system, const float* matrix)
{
    const uint32_t index = takeTransformSlot(system);
    // A recycled slot still holds its old matrix with the link in it, so the whole matrix is
    // written before the index is handed out.
    if (index)
        setTransform(system, index, matrix);
    return index;
}

void getTransformD(KRXCullingSystem* system, uint32_t index, double* out)
{
    std::memcpy(out, system->transforms[index], sizeof(Transform));
}

void getTransform(KRXCullingSystem* system, uint32_t index, float* out)
{
    // Narrowing to float loses detail in large translations; the D variant returns the stored
    // doubles unchanged.
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<float>(system->transforms[index][i]);
}

// Remove a slot once, and after the objects that use it: its first bytes become a link, and a
// second removal would make the slot link to itself.
void removeTransform(KRXCullingSystem* system, uint32_t index)
{
    std::memcpy(system->transforms[index], &system->freeTransformHead, sizeof(uint32_t));
    system->freeTransformHead = index;
}

// Ties three tables together: handles[handle] gives the packed index, and objectHandles[index]
// gives the handle back. The two must agree for each live object.
uint32_t addObject(KRXCullingSystem* system, const KRXCullingObject* object)
{
    const uint32_t count = stretchyCount(system->objects);
    uint32_t handle = system->freeHandleHead;
    if (handle) {
        // The link is read out before the entry is reused for the packed index.
        system->freeHandleHead = system->handles[handle];
        system->handles[handle] = count;
    } else {
        handle = stretchyCount(system->handles);
        if (!appendTo(system->handles, count))
            return 0;
    }
    // If the first append fails the second is skipped, so the object count shows whether an object
    // has to be taken back.
    if (!appendTo(system->objects, *object) || !appendTo(system->objectHandles, handle)) {
        // Give the handle back so the tables stay consistent.
        if (stretchyCount(system->objects) > count)
            --stretchyHeader(system->objects)->count;
        // A handle newly appended by this call also goes to the free list instead of being cut
        // off, so the next addObject picks it up.
        system->handles[handle] = system->freeHandleHead;
        system->freeHandleHead = handle;
        return 0;
    }
    return handle;
}

void updateObject(KRXCullingSystem* system, uint32_t handle, const KRXCullingObject* object)
{
    // Replaces the whole record, including flags and transform index, and the handle stays valid.
    // A freed handle must not be passed, since its entry holds a free-list link, not a packed
    // index.
    system->objects[system->handles[handle]] = *object;
}

uint32_t getObjectTransformIndex(KRXCullingSystem* system, uint32_t handle)
{
    return system->objects[system->handles[handle]].transformIndex;
}

void getObjectTransform(KRXCullingSystem* system, uint32_t handle, float* out)
{
    getTransform(system, getObjectTransformIndex(system, handle), out);
}

void getObjectTransformD(KRXCullingSystem* system, uint32_t handle, double* out)
{
    getTransformD(system, getObjectTransformIndex(system, handle), out);
}

// Meant for two calls: with null items it stores the object count, and with an array it fills at
// most *count entries and leaves *count as it was. Entries follow the packed order, which
// removeObject changes, not handle order.
void listObjectBounds(KRXCullingSystem* system, uint32_t* count, KRXCullingBoundsItem* items)
{
    const uint32_t objects = stretchyCount(system->objects);
    if (!items) {
        *count = objects;
        return;
    }
    const uint32_t filled = std::min(*count, objects);
    for (uint32_t i = 0; i < filled; ++i) {
        const KRXCullingObject& object = system->objects[i];
        KRXCullingBoundsItem& item = items[i];
        if (object.boundsType == KRX_BOUNDS_SPHERE) {
            for (int axis = 0; axis < 3; ++axis) {
                // Turns center and radius into a box in the object's own space: center 5 and
                // radius 2 on an axis give 3 to 7. The transform is passed along separately.
                item.minimum[axis] = object.bounds[axis] - object.bounds[3];
                item.maximum[axis] = object.bounds[axis] + object.bounds[3];
            }
        } else if (object.boundsType == KRX_BOUNDS_BOX) {
            std::memcpy(item.minimum, object.bounds, sizeof item.minimum);
            // The maximum corner starts at element 4; element 3 holds the radius of a sphere and
            // is not read for a box.
            std::memcpy(item.maximum, object.bounds + 4, sizeof item.maximum);
        }
        // Written for any bounds type, whereas a type that is neither sphere nor box leaves
        // minimum and maximum as the caller had them.
        getTransform(system, object.transformIndex, item.transform);
    }
}

// Fills the gap with the last object so the array stays dense. With handles 1, 2, 3 at indexes 0,
// 1, 2, removing handle 1 moves the object of handle 3 to index 0 and sets handles[3] to 0.
void removeObject(KRXCullingSystem* system, uint32_t handle)
{
    const uint32_t index = system->handles[handle];
    const uint32_t last = stretchyCount(system->objects) - 1;
    // The last object needs no move; lowering the counts is enough to drop it.
    if (index != last) {
        system->objects[index] = system->objects[last];
        const uint32_t moved = system->objectHandles[last];
        system->objectHandles[index] = moved;
        system->handles[moved] = index;
    }
    --stretchyHeader(system->objects)->count;
    --stretchyHeader(system->objectHandles)->count;
    // The entry now changes meaning from packed index to free-list link, so the handle must not be
    // used again until addObject returns it.
    system->handles[handle] = system->freeHandleHead;
    system->freeHandleHead = handle;
}

uint32_t getTransformSlotCount(KRXCullingSystem* system)
{
    // Counts the reserved slot and freed slots too, so it does not go down when transforms are
    // removed.
    return stretchyCount(system->transforms);
}

uint32_t getHandleSlotCount(KRXCullingSystem* system)
{
    // One more than the highest handle handed out so far. Visibility results have a row for each
    // of these slots, so a handle can index them directly.
    return stretchyCount(system->handles);
}

// --- Culling -------------------------------------------------------------------------------

void releaseResult(KRXVisibilityResult* result)
{
    if (result->visibleBits)
        cullingHeap()->release(cullingHeap()->userData, result->visibleBits);
    if (result->distances)
        cullingHeap()->release(cullingHeap()->userData, result->distances);
    // Also clears the release pointer and the counts, so a result is released once through its own
    // pointer.
    std::memset(result, 0, sizeof *result);
}

void* zeroedBlock(uint64_t size)
{
    // Asks for at least one byte, so a cull with zero views still gets a block and null means that
    // memory ran out.
    void* block = cullingHeap()->allocate(cullingHeap()->userData, std::max<uint64_t>(size, 1), 16);
    if (block)
        std::memset(block, 0, std::max<uint64_t>(size, 1));
    return block;
}

// A zero-filled result for every handle slot and `viewCount` views; false when memory ran out
// (the result then holds no arrays and counts 0).
bool startResult(KRXCullingSystem* system, uint32_t viewCount, KRXVisibilityResult* result)
{
    // The result is overwritten without releasing what it held, so a caller that reuses one must
    // release it first.
    const uint32_t handleCount = getHandleSlotCount(system);
    // Widened before multiplying, because slots times views can exceed 32 bits. The bit array
    // rounds up to whole bytes: 9 pairs take 2.
    const uint64_t pairs = uint64_t(handleCount) * viewCount;
    *result = {releaseResult, handleCount, viewCount, static_cast<uint8_t*>(zeroedBlock((pairs + 7) / 8)),
               static_cast<float*>(zeroedBlock(pairs * sizeof(float)))};
    if (result->visibleBits && result->distances)
        return true;
    cullingLogger->log(KRX_LOG_ERROR, "Culling", "Out of memory for a visibility result of %u x %u", handleCount,
                       viewCount);
    // One of the two blocks may have been allocated; this frees it and leaves the result empty.
    releaseResult(result);
    // releaseResult has just zeroed this pointer. Setting it again lets the caller release a
    // failed result like any other.
    result->release = releaseResult;
    return false;
}

// The flags need all required bits, at least one of the any bits and none of the excluded ones.
// Flags 0101 pass with required 0001, any 0110 and exclude 1000.
bool passesMasks(uint32_t flags, const KRXCullingView& view, bool emptyAnyPasses)
{
    const bool any = (flags & view.anyMask) != 0 || (emptyAnyPasses && view.anyMask == 0);
    return (flags & view.requiredMask) == view.requiredMask && any && (flags & view.excludeMask) == 0;
}

glm::dmat4 objectTransform(const KRXCullingSystem* system, const KRXCullingObject& object)
{
    // Reads the sixteen doubles as columns, so the translation sits in elements 12 to 14.
    return glm::make_mat4(system->transforms[object.transformIndex]);
}

glm::dvec3 worldCenter(const KRXCullingSystem* system, const KRXCullingObject& object)
{
    glm::dvec3 c;
    if (object.boundsType == KRX_BOUNDS_SPHERE) {
        c = glm::dvec3(object.bounds[0], object.bounds[1], object.bounds[2]);
    } else if (object.boundsType == KRX_BOUNDS_BOX) {
        for (int axis = 0; axis < 3; ++axis)
            c[axis] = (object.bounds[axis] + object.bounds[4 + axis]) * 0.5f;
    } else {
        // An object without sphere or box bounds has its distance measured from the world origin,
        // whatever its transform says.
        return glm::dvec3(0.0);
    }
    return glm::dvec3(objectTransform(system, object) * glm::dvec4(c, 1.0));
}

bool testBit(const uint8_t* bits, uint64_t i)
{
    // The low three bits choose the bit and the rest the byte: pair 11 is bit 3 of byte 1.
    return (bits[i >> 3] >> (i & 7)) & 1u;
}

// The flat pass: mask tests and eye distances for every object and view.
void flatCull(KRXCullingSystem* system, uint32_t viewCount, const KRXCullingView* views,
              KRXVisibilityResult* result, bool emptyAnyPasses)
{
    if (!startResult(system, viewCount, result))
        return;
    const uint32_t count = stretchyCount(system->objects);
    for (uint32_t i = 0; i < count; ++i) {
        const KRXCullingObject& object = system->objects[i];
        // Rows are placed by handle, not by packed index. With 2 views, handle 3 owns pairs 6 and
        // 7, and rows of freed handles stay zero.
        const uint64_t base = uint64_t(system->objectHandles[i]) * viewCount;
        bool centered = false;
        glm::dvec3 center;
        for (uint32_t v = 0; v < viewCount; ++v) {
            const KRXCullingView& view = views[v];
            if (!passesMasks(object.flags, view, emptyAnyPasses))
                continue;
            // The center does not depend on the view, so it is computed once, at the first view
            // whose masks pass; objects hidden from all views skip the matrix product.
            if (!centered) {
                center = worldCenter(system, object);
                centered = true;
            }
            const uint64_t bit = base + v;
            result->visibleBits[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
            // The subtraction is done in doubles and narrowed afterwards, which keeps short
            // distances accurate far from the origin. Pairs that fail the masks keep distance 0.
            result->distances[bit] =
                static_cast<float>(glm::length(glm::dvec3(view.eye[0], view.eye[1], view.eye[2]) - center));
        }
    }
}

void flatCullView(KRXCullingSystem* system, const KRXCullingView* view, KRXVisibilityResult* result)
{
    // For a single view an anyMask of 0 matches nothing, so no object is visible.
    flatCull(system, 1, view, result, false);
}

void flatCullViews(KRXCullingSystem* system, uint32_t viewCount, const KRXCullingView* views,
                   KRXVisibilityResult* result)
{
    // Here an anyMask of 0 means no restriction, unlike in flatCullView; the same view can
    // therefore give different results through the two calls.
    flatCull(system, viewCount, views, result, true);
}

// Applied after the view transform, when coordinates are relative to the camera and small enough
// near it for float to hold them well.
glm::vec3 toFloat(const glm::dvec4& v)
{
    return glm::vec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// A view's matrix and planes, read once per cull; the planes by component, so the six sphere
// distances are computed side by side.
struct PreparedView {
    glm::dmat4 view;
    float nx[6], ny[6], nz[6];
    float offsets[6];
    float lengths[6]; // |n|, for the sphere test's true plane distance
};

PreparedView prepare(const KRXCullingView& view)
{
    PreparedView prepared;
    prepared.view = glm::make_mat4(view.viewMatrix);
    for (int k = 0; k < 6; ++k) {
        // Each plane is four floats, normal then offset, in view space. A point q is on the inner
        // side when dot(n, q) + offset is not negative.
        const glm::vec3 n(view.planes[4 * k], view.planes[4 * k + 1], view.planes[4 * k + 2]);
        prepared.nx[k] = n.x;
        prepared.ny[k] = n.y;
        prepared.nz[k] = n.z;
        prepared.offsets[k] = view.planes[4 * k + 3];
        prepared.lengths[k] = glm::length(n);
    }
    return prepared;
}

// The box's center and axes in world space (object space through M), for every view's test.
struct WorldBox {
    // Half sizes in object space; the transform's scale is carried by the axes instead, so neither
    // may be used without the other.
    glm::vec3 extents;
    glm::dvec4 center;
    glm::dvec4 axes[3];
};

WorldBox worldBox(const KRXCullingObject& object, const glm::dmat4& model)
{
    const float* lo = object.bounds;
    const float* hi = object.bounds + 4;
    WorldBox box;
    glm::vec3 c;
    for (int axis = 0; axis < 3; ++axis) {
        // A box from (0, 0, 0) to (2, 4, 6) gets center (1, 2, 3) and extents (1, 2, 3).
        c[axis] = (lo[axis] + hi[axis]) * 0.5f;
        box.extents[axis] = (hi[axis] - lo[axis]) * 0.5f;
    }
    box.center = model * glm::dvec4(glm::dvec3(c), 1.0);
    // The transform's first three columns are the box's axes. Their w of 0 keeps the view's
    // translation out when they are transformed later.
    for (int i = 0; i < 3; ++i)
        box.axes[i] = glm::dvec4(glm::dvec3(model[i]), 0.0);
    return box;
}

// Compares the box's farthest reach along each plane normal with its center's signed distance. A
// box that crosses no single plane completely but still misses the view near a corner is kept, so
// the test errs toward visible.
bool outsideBox(const WorldBox& box, const PreparedView& view)
{
    const glm::vec3 q = toFloat(view.view * box.center);
    glm::vec3 axes[3];
    for (int i = 0; i < 3; ++i)
        axes[i] = toFloat(view.view * box.axes[i]);
    const glm::vec3& e = box.extents;
    for (int k = 0; k < 6; ++k) {
        const glm::vec3 n(view.nx[k], view.ny[k], view.nz[k]);
        // Both this sum and the center's distance grow with the normal's length, so the sign of
        // their total is right without normalising. For n = (0, 0, -1), offset -0.1, half size 1
        // and a center at z = 2, the total is 1 - 2.1 = -1.1, which is outside.
        const float extent = e.x * std::fabs(glm::dot(n, axes[0])) + e.y * std::fabs(glm::dot(n, axes[1])) +
                             e.z * std::fabs(glm::dot(n, axes[2]));
        if (extent + (glm::dot(n, q) + view.offsets[k]) < 0.0f)
            return true;
    }
    return false;
}

// The camera's planes are not normalised, so the sphere is measured by each plane's true
// distance (n·q + d) / |n|; comparing n·q + d with the radius would cull spheres that reach
// into the view across a plane whose normal is longer than 1 (the near plane, about 2 long).
bool outsideSphere(const glm::dvec4& center, float reach, const PreparedView& view)
{
    const glm::vec3 q = toFloat(view.view * center);
    // All six planes without an early exit (the divisions overlap, no branch mispredicts), each
    // sum in glm::dot's order.
    int outside = 0;
    for (int k = 0; k < 6; ++k) {
        const float side = view.nx[k] * q.x + view.ny[k] * q.y + view.nz[k] * q.z + view.offsets[k];
        // With a normal 2 long, a side of -3 is a true distance of -1.5, so a sphere of reach 2 is
        // kept; without the division it would be culled.
        const float distance = side / view.lengths[k];
        // The comparison is strict, so a sphere that just touches a plane stays visible.
        outside |= distance + reach < 0.0f;
    }
    return outside != 0;
}

// The sphere's radius times the transform's largest column length.
float sphereReach(const KRXCullingObject& object, const glm::dmat4& model)
{
    // Squared lengths are compared, so one square root is enough. Under a scale of (1, 3, 2) a
    // radius of 2 gives a reach of 6.
    const double largest = std::max({glm::dot(model[0], model[0]), glm::dot(model[1], model[1]),
                                     glm::dot(model[2], model[2])});
    return object.bounds[3] * std::sqrt(static_cast<float>(largest));
}

// Clears the bits of visible pairs whose bounds lie wholly outside a plane; distances stay.
void frustumPass(KRXCullingSystem* system, uint32_t viewCount, const KRXCullingView* views,
                 KRXVisibilityResult* result)
{
    // The flat pass leaves no bit array when memory ran out, and the empty result is then passed
    // on unchanged.
    if (!result->visibleBits)
        return;
    std::vector<PreparedView> prepared(viewCount);
    // Views are unpacked once up front, since each of them may be tested against many objects.
    for (uint32_t v = 0; v < viewCount; ++v)
        prepared[v] = prepare(views[v]);
    uint8_t* bits = result->visibleBits;
    const uint32_t count = stretchyCount(system->objects);
    for (uint32_t i = 0; i < count; ++i) {
        const KRXCullingObject& object = system->objects[i];
        const bool isSphere = object.boundsType == KRX_BOUNDS_SPHERE;
        // Objects with other bounds types have no shape to test and keep the visibility that the
        // masks gave them.
        if (!isSphere && object.boundsType != KRX_BOUNDS_BOX)
            continue;
        const glm::dmat4 model = objectTransform(system, object);
        // Must match the row layout that flatCull writes, or bits of other objects would be
        // cleared.
        const uint64_t base = uint64_t(system->objectHandles[i]) * viewCount;
        // Filled on the first visible pair: objects that no view kept cost nothing more.
        bool ready = false;
        glm::dvec4 sphereCenter;
        float reach = 0.0f;
        WorldBox box;
        for (uint32_t v = 0; v < viewCount; ++v) {
            const uint64_t bit = base + v;
            // Pairs the masks rejected are skipped, so this pass can hide objects but not bring
            // one back.
            if (!testBit(bits, bit))
                continue;
            if (!ready) {
                if (isSphere) {
                    sphereCenter = model * glm::dvec4(object.bounds[0], object.bounds[1], object.bounds[2], 1.0);
                    reach = sphereReach(object, model);
                } else {
                    box = worldBox(object, model);
                }
                ready = true;
            }
            const bool outside =
                isSphere ? outsideSphere(sphereCenter, reach, prepared[v]) : outsideBox(box, prepared[v]);
            // Clears this pair's bit alone; the other seven in the byte belong to other pairs.
            if (outside)
                bits[bit >> 3] &= static_cast<uint8_t>(~(1u << (bit & 7)));
        }
    }
}

void frustumCullView(KRXCullingSystem* system, const KRXCullingView* view, KRXVisibilityResult* result)
{
    // The flat pass has to come first, because it allocates the result and sets the bits that the
    // second pass narrows down.
    flatCullView(system, view, result);
    frustumPass(system, 1, view, result);
}

void frustumCullViews(KRXCullingSystem* system, uint32_t viewCount, const KRXCullingView* views,
                      KRXVisibilityResult* result)
{
    flatCullViews(system, viewCount, views, result);
    frustumPass(system, viewCount, views, result);
}

// --- Creation ------------------------------------------------------------------------------

void destroyCullingSystem(KRXCullingSystem* system)
{
    // Also used on a partly built system, where some arrays may still be null. Visibility results
    // are blocks of their own and are not released here.
    if (!system)
        return;
    stretchyFree(cullingHeap(), system->transforms, sizeof(Transform));
    stretchyFree(cullingHeap(), system->handles, sizeof(uint32_t));
    stretchyFree(cullingHeap(), system->objects, sizeof(KRXCullingObject));
    stretchyFree(cullingHeap(), system->objectHandles, sizeof(uint32_t));
    cullingHeap()->release(cullingHeap()->userData, system);
}

KRXCullingSystem* createFlatCullingSystem()
{
    auto* system = static_cast<KRXCullingSystem*>(cullingHeap()->allocate(cullingHeap()->userData, sizeof(KRXCullingSystem), 16));
    if (!system)
        return nullptr;
    std::memset(system, 0, sizeof *system);
    // Transform index 0 and handle 0 are reserved, never handed out.
    const Transform zero = {};
    // Appending to a null array creates it, which puts the reserved entry at index 0.
    system->transforms = static_cast<Transform*>(stretchyAppend(cullingHeap(), nullptr, sizeof(Transform), zero));
    const uint32_t none = 0;
    system->handles = static_cast<uint32_t*>(stretchyAppend(cullingHeap(), nullptr, sizeof(uint32_t), &none));
    // Both reserved entries must exist before the system is handed out: without them the first
    // real index would be 0, which reads as failure.
    if (!system->transforms || !system->handles) {
        destroyCullingSystem(system);
        return nullptr;
    }
    system->addTransform = addTransform;
    system->addTransformD = addTransformD;
    system->setTransform = setTransform;
    system->setTransformD = setTransformD;
    system->getTransform = getTransform;
    system->getTransformD = getTransformD;
    system->removeTransform = removeTransform;
    system->addObject = addObject;
    system->updateObject = updateObject;
    system->getObjectTransformIndex = getObjectTransformIndex;
    system->getObjectTransform = getObjectTransform;
    system->getObjectTransformD = getObjectTransformD;
    system->listObjectBounds = listObjectBounds;
    system->removeObject = removeObject;
    system->getTransformSlotCount = getTransformSlotCount;
    system->getHandleSlotCount = getHandleSlotCount;
    system->cullView = flatCullView;
    system->cullViews = flatCullViews;
    system->instance = system;
    return system;
}

// A frustum system is a flat one with its two cull functions replaced, so storage, handles and
// results behave the same in both.
KRXCullingSystem* createFrustumCullingSystem()
{
    KRXCullingSystem* system = createFlatCullingSystem();
    if (system) {
        system->cullView = frustumCullView;
        system->cullViews = frustumCullViews;
    }
    return system;
}

constexpr IKRXFlatCullingSystem flatTable = {createFlatCullingSystem, destroyCullingSystem};
// Shares the destroy function, as a frustum system owns nothing beyond what the flat one
// allocates.
constexpr IKRXFrustumCullingSystem frustumTable = {createFrustumCullingSystem, destroyCullingSystem};

} // namespace

KRXCullingView Zelk::KRX::cullingViewOfCamera(KRXRenderCamera* camera, uint32_t requiredMask, uint32_t anyMask,
                                              uint32_t excludeMask)
{
    KRXCullingView view{};
    camera->getMatrixD(camera->instance, KRX_CAMERA_VIEW, view.viewMatrix);
    camera->getFrustumPlanes(camera->instance, view.planes);
    double inverse[16];
    camera->getMatrixD(camera->instance, KRX_CAMERA_INVERSE_VIEW, inverse);
    // The last column of the inverse view matrix is the camera's position in world space, so
    // elements 12 to 14 are the eye.
    std::memcpy(view.eye, inverse + 12, sizeof view.eye);
    view.requiredMask = requiredMask;
    view.anyMask = anyMask;
    view.excludeMask = excludeMask;
    return view;
}

void krxFlatCullingModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    // Services are requested before the interface is registered and cleared after it is withdrawn,
    // so the interface is not on offer while the pointers are null.
    if (phase == 0) {
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &cullingLogger);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &cullingMemory);
        krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &cullingHasher);
        manager->registerInterface("IKRXFlatCullingSystem", sizeof(IKRXFlatCullingSystem), &flatTable);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXFlatCullingSystem", sizeof(IKRXFlatCullingSystem));
        cullingLogger = nullptr;
        cullingMemory = nullptr;
        cullingHasher = nullptr;
    }
}

void krxFrustumCullingModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    // Requests no services itself, so systems made through this table depend on the flat module
    // staying loaded for as long as they live.
    if (phase == 0)
        manager->registerInterface("IKRXFrustumCullingSystem", sizeof(IKRXFrustumCullingSystem), &frustumTable);
    else if (phase == 1)
        manager->unregisterInterface("IKRXFrustumCullingSystem", sizeof(IKRXFrustumCullingSystem));
}
